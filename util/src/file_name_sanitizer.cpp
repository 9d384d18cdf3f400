#include "file_name_sanitizer.h"

#include <cstdint>

#include "qvmime/qvmime_util.h"
#include "utf8_text.h"

namespace qvmime::util {
namespace {

constexpr char kReplacement = '_';
constexpr size_t kMaxNameBytes = QVMIMEUTIL_MAX_SAFE_NAME_BYTES;
// An extension longer than this is cut with the rest of a long name.
constexpr size_t kMaxKeptExtensionBytes = 20;

bool IsReservedCharacter(int32_t c) {
    return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*' || c == '/' ||
           c == '\\';
}

// Characters that are invisible, steer how text around them shows, or stand
// for bytes that were lost.
bool IsControlOrLost(int32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == kReplacementCharacter;
}

// Windows opens a device instead of a file for these stems, whatever
// extension follows and with trailing spaces ignored.
bool IsDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string lower = AsciiLower(stem);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul" || lower == "conin$" ||
        lower == "conout$") {
        return true;
    }
    bool numbered = lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0;
    if (numbered && lower.size() == 4) return lower[3] >= '0' && lower[3] <= '9';
    // COM and LPT with a superscript digit one, two or three.
    if (numbered && lower.size() == 5) {
        std::string_view tail = std::string_view(lower).substr(3);
        return tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3";
    }
    return false;
}

// The largest length <= limit that does not cut a UTF-8 sequence.
size_t CutAtCharacter(std::string_view text, size_t limit) {
    if (limit >= text.size()) return text.size();
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    return limit;
}

void TrimTrailingDotsAndSpaces(std::string* text) {
    while (!text->empty() && (text->back() == '.' || text->back() == ' ')) text->pop_back();
}

// The name cut to limit bytes, keeping a short extension; "" when no stem
// remains.
std::string CutName(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t dot = name.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes) {
        extension = name.substr(dot);
    }
    std::string stem = name.substr(0, name.size() - extension.size());
    stem.resize(CutAtCharacter(stem, limit - extension.size()));
    TrimTrailingDotsAndSpaces(&stem);
    if (stem.empty()) return std::string();
    return stem + extension;
}

}  // namespace

std::string SanitizeFileName(std::string_view name) {
    size_t lastSeparator = name.find_last_of("/\\");
    if (lastSeparator != std::string_view::npos) name.remove_prefix(lastSeparator + 1);

    std::string clean;
    size_t i = 0;
    while (i < name.size()) {
        int32_t c = NextCodePoint(name, &i);
        if (c < 0 || IsControlOrLost(c) || IsReservedCharacter(c)) {
            clean.push_back(kReplacement);
        } else {
            AppendUtf8(c, &clean);
        }
    }
    TrimTrailingDotsAndSpaces(&clean);
    size_t firstKept = clean.find_first_not_of(' ');
    if (firstKept == std::string::npos) return std::string();
    clean.erase(0, firstKept);

    clean = CutName(clean, kMaxNameBytes);
    // The device prefix counts against the limit: a name that needs it is
    // cut one byte shorter (which keeps its stem, so it still needs it).
    if (!clean.empty() && IsDeviceName(clean)) {
        clean = CutName(clean, kMaxNameBytes - 1);
        clean.insert(0, 1, kReplacement);
    }
    return clean;
}

}  // namespace qvmime::util
