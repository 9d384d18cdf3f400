#include "file_names.h"

#include "text_encoding.h"

namespace qvmime::tool {
namespace {

constexpr char kReplacement = '_';
// An extension longer than this is cut with the rest of a long name.
constexpr size_t kMaxKeptExtensionBytes = 20;

bool IsReservedCharacter(int32_t c) {
    return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*' ||
           c == '/' || c == '\\';
}

bool IsControl(int32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

// Windows opens a device instead of a file for these stems, whatever
// extension follows and with trailing spaces ignored.
bool IsDeviceName(std::string_view stem) {
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string lower = AsciiLower(stem);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul" || lower == "conin$" ||
        lower == "conout$") {
        return true;
    }
    if (lower.size() == 4 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0)) {
        return lower[3] >= '0' && lower[3] <= '9';
    }
    // COM and LPT with a superscript digit one, two or three.
    if (lower.size() == 5 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0)) {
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

}  // namespace

std::string SafeFileName(std::string_view name) {
    size_t lastSeparator = name.find_last_of("/\\");
    if (lastSeparator != std::string_view::npos) name.remove_prefix(lastSeparator + 1);

    std::string clean;
    size_t i = 0;
    while (i < name.size()) {
        int32_t c = NextCodePoint(name, &i);
        if (c < 0 || IsControl(c) || IsReservedCharacter(c)) {
            clean.push_back(kReplacement);
        } else {
            AppendUtf8(c, &clean);
        }
    }
    while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
    size_t firstKept = clean.find_first_not_of(' ');
    if (firstKept == std::string::npos) return std::string();
    clean.erase(0, firstKept);

    if (clean.size() > kMaxFileNameBytes) {
        size_t dot = clean.rfind('.');
        std::string extension;
        if (dot != std::string::npos && dot > 0 && clean.size() - dot <= kMaxKeptExtensionBytes) {
            extension = clean.substr(dot);
        }
        std::string stem = clean.substr(0, clean.size() - extension.size());
        stem.resize(CutAtCharacter(stem, kMaxFileNameBytes - extension.size()));
        while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
        clean = stem + extension;
        if (stem.empty()) return std::string();
    }

    if (IsDeviceName(std::string_view(clean).substr(0, clean.find('.')))) clean.insert(0, 1, kReplacement);
    return clean;
}

std::string NumberedFileName(const std::string& name, unsigned n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string PartFileName(const std::string& path, const std::string& extension) {
    return "part-" + path + extension;
}

std::string BaseName(std::string_view path) {
#ifdef _WIN32
    size_t cut = path.find_last_of("/\\:");
#else
    size_t cut = path.find_last_of('/');
#endif
    if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
    return std::string(path);
}

std::string StemOf(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

}  // namespace qvmime::tool
