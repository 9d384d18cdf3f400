// What the tool prints: exit codes, error messages that name the file and
// the code in words and number, and lined-up columns.
#ifndef QVMIME_TOOLS_QVMIME_OUTPUT_H
#define QVMIME_TOOLS_QVMIME_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace qvmime::tool {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;

// A code of the library or of the system in words and number:
// "file not found (2)", "multipart content type without boundary (0xC0EA0045)".
std::string CodeInWords(uint32_t code);

// Prints "qvmime: cannot ACTION 'SUBJECT': CODE IN WORDS" and returns kExitFailure.
int ReportFailure(const std::string& action, const std::string& subject, uint32_t code);
// The same for a file that could not be read or written: a folder given
// for a file, or a missing file, is said in plain words.
int ReportReadFailure(const std::string& subject, const std::string& path, uint32_t code);
int ReportWriteFailure(const std::string& path, uint32_t code);
// The same for a folder that could not be made: a file in its path is named.
int ReportFolderFailure(const std::string& path, uint32_t code);
// Prints "qvmime: 'SUBJECT': MESSAGE" and returns kExitFailure.
int ReportBadInput(const std::string& subject, const std::string& message);
// Prints "qvmime COMMAND: MESSAGE" and a pointer to the help; returns kExitUsage.
int ReportUsage(const std::string& command, const std::string& message);
// Prints a warning that does not change the exit code.
void ReportWarning(const std::string& message);

// A text in single quotes, made printable: 'name'.
std::string Quoted(const std::string& text);

// A size for people: "402 B", "1.5 KiB", "12 KiB", "3.2 MiB".
std::string HumanSize(uint64_t bytes);

// Writes text and a line end to standard output.
void PrintLine(const std::string& text);
// Writes text as it is to standard output.
void PrintText(const std::string& text);

// Rows of cells printed with every column but the last padded to its widest
// cell, two spaces apart.
// The widths of aligned columns, measured over every row first, so that
// rows can be made again and printed one by one without being kept.
class ColumnWidths {
public:
    void Measure(const std::vector<std::string>& cells);
    // The row with each cell padded to its column's width and two spaces
    // between cells, without trailing spaces.
    std::string Line(const std::vector<std::string>& cells) const;

private:
    std::vector<size_t> widths_;
};


}  // namespace qvmime::tool

#endif
