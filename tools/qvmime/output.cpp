/*
 * Turns failures, sizes and table rows into the text the tool shows. Apart from the warning, the
 * reporting functions write one message to standard error and return the exit code that goes with
 * it, so a command can report and return in one statement. Those for paths look at the file system
 * after the failure, to name what stands in the way rather than only a code. Both output streams
 * are reached through os_services, which clears a progress line first. Tables take two passes:
 * ColumnWidths measures the rows, then makes each line.
 */
#include "output.h"

#include <algorithm>
#include <cstdio>

#include "entity_fields.h"
#include "os_services.h"
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

// Codes up to this value are shown in decimal, larger ones in hexadecimal.
constexpr uint32_t kLargestDecimalCode = 0xFFFF;

// Puts subject through Printable but takes words as they are, so a caller that names a file in
// words uses Quoted for it.
int ReportPlainFailure(const std::string& action, const std::string& subject, const std::string& words) {
    WriteStandardError("qvmime: cannot " + action + " '" + Printable(subject) + "': " + words + "\n");
    return kExitFailure;
}

// The first leading part of path (or path itself) that exists and is not a
// folder, or "" when there is none: the reason a path cannot be made.
std::string FileInPath(const std::string& path) {
    // Starts at position 1 so that a leading slash does not yield an empty part. For "a/b/c" the
    // parts tried are "a", "a/b" and "a/b/c"; a part ending in ':' is a drive and is passed over.
    for (size_t cut = path.find_first_of("/\\", 1);; cut = path.find_first_of("/\\", cut + 1)) {
        std::string leading = cut == std::string::npos ? path : path.substr(0, cut);
        if (!leading.empty() && leading.back() != ':' && PathExists(leading) && !IsFolder(leading)) return leading;
        if (cut == std::string::npos) return std::string();
    }
}

}  // namespace

std::string CodeInWords(uint32_t code) {
    std::string words = ReadOutText([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilGetErrorText(code, out, length);
    });
    // A code without a text of its own reads "error N": the number follows anyway.
    if (words.empty() || words.compare(0, 6, "error ") == 0) words = "error";
    char number[32];
    // 65535 is still shown as "(65535)", while 65536 becomes "(0x00010000)".
    if (code <= kLargestDecimalCode) {
        std::snprintf(number, sizeof number, "%u", code);
    } else {
        std::snprintf(number, sizeof number, "0x%08X", code);
    }
    return words + " (" + number + ")";
}

int ReportFailure(const std::string& action, const std::string& subject, uint32_t code) {
    WriteStandardError("qvmime: cannot " + action + " '" + Printable(subject) + "': " + CodeInWords(code) + "\n");
    return kExitFailure;
}

int ReportReadFailure(const std::string& subject, const std::string& path, uint32_t code) {
    // The path "-" is standard input, so a folder that happens to have that name is not looked at.
    if (path != "-" && IsFolder(path)) return ReportPlainFailure("read", subject, "it is a folder, not a file");
    return ReportFailure("read", subject, code);
}

int ReportWriteFailure(const std::string& path, uint32_t code) {
    if (path != "-" && IsFolder(path)) return ReportPlainFailure("write", path, "it is a folder, not a file");
    std::string file = FileInPath(path);
    if (!file.empty()) return ReportPlainFailure("write", path, Quoted(file) + " is a file, not a folder");
    return ReportFailure("write", path, code);
}

int ReportFolderFailure(const std::string& path, uint32_t code) {
    if (code == kCodeFolderIsLink) return ReportPlainFailure("open folder", path, "is a link, not a folder: refused");
    std::string file = FileInPath(path);
    // The order matters: FileInPath returns path itself when the file stands at the very end, and
    // that case has its own wording.
    if (file == path) return ReportPlainFailure("create folder", path, "a file of that name exists");
    if (!file.empty()) {
        return ReportPlainFailure("create folder", path, Quoted(file) + " is a file, not a folder");
    }
    return ReportFailure("create folder", path, code);
}

int ReportBadInput(const std::string& subject, const std::string& message) {
    WriteStandardError("qvmime: '" + Printable(subject) + "': " + message + "\n");
    return kExitFailure;
}

int ReportUsage(const std::string& command, const std::string& message) {
    std::string name = command.empty() ? "qvmime" : "qvmime " + command;
    WriteStandardError(name + ": " + message + "\nTry '" + name + " --help'.\n");
    return kExitUsage;
}

void ReportWarning(const std::string& message) { WriteStandardError("qvmime: warning: " + message + "\n"); }

std::string Quoted(const std::string& text) {
    // Built by appending: GCC 12 takes "'" + text for an overlapping copy
    // when it optimises (-Wrestrict).
    std::string quoted(1, '\'');
    quoted += Printable(text);
    quoted += '\'';
    return quoted;
}

std::string HumanSize(uint64_t bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // Stops at the last unit, so very large sizes stay in TiB. For 1536 bytes one division gives
    // 1.5, shown as "1.5 KiB"; 12288 gives 12, shown without a decimal.
    while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // One decimal below 10 of a unit, where it still tells sizes apart.
    if (value < 10) {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    }
    return text;
}

void PrintLine(const std::string& text) {
    PrintText(text);
    PrintText("\n");
}

// The result is ignored here; a failed write shows later in FlushStandardOutput.
void PrintText(const std::string& text) { WriteStandardOutput(text.data(), text.size()); }

void ColumnWidths::Measure(const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        // Rows may differ in their number of cells: a column gets its entry when the first row
        // reaches it.
        if (widths_.size() <= i) widths_.push_back(0);
        widths_[i] = std::max(widths_[i], DisplayWidth(cells[i]));
    }
}

std::string ColumnWidths::Line(const std::vector<std::string>& cells) const {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        line += cells[i];
        // Each row must have been measured before, since widths_ is read without a check and the
        // subtraction is unsigned. In a column 5 wide, a cell 2 wide gets 5 - 2 + 2 = 5 spaces.
        // The last cell gets none.
        if (i + 1 < cells.size()) line.append(widths_[i] - DisplayWidth(cells[i]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}


}  // namespace qvmime::tool
