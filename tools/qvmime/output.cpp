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

}  // namespace

std::string CodeInWords(uint32_t code) {
    std::string words = ReadOutText([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilGetErrorText(code, out, length);
    });
    // A code without a text of its own reads "error N": the number follows anyway.
    if (words.empty() || words.compare(0, 6, "error ") == 0) words = "error";
    char number[32];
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

void PrintLine(const std::string& text) {
    PrintText(text);
    PrintText("\n");
}

void PrintText(const std::string& text) { WriteStandardOutput(text.data(), text.size()); }

void Columns::Print() const {
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
        }
    }
    for (const auto& row : rows_) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        PrintLine(line);
    }
}

}  // namespace qvmime::tool
