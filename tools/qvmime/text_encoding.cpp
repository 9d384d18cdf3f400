#include "text_encoding.h"

#include <cstdio>

namespace qvmime::tool {
namespace {

constexpr int32_t kReplacementCharacter = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Characters that would change how a terminal shows the text around them.
bool IsHiddenControl(int32_t codePoint) {
    return codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint < 0xA0) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069) ||
           codePoint == 0x200E || codePoint == 0x200F;
}

}  // namespace

int32_t NextCodePoint(std::string_view text, size_t* position) {
    size_t i = *position;
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        *position = i + 1;
        return lead;
    }
    size_t length;
    int32_t codePoint;
    int32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        *position = i + 1;
        return -1;
    }
    if (i + length > text.size()) {
        *position = i + 1;
        return -1;
    }
    for (size_t k = 1; k < length; ++k) {
        unsigned char byte = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(byte)) {
            *position = i + 1;
            return -1;
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        *position = i + 1;
        return -1;
    }
    *position = i + length;
    return codePoint;
}

void AppendUtf8(int32_t codePoint, std::string* out) {
    if (codePoint < 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = kReplacementCharacter;
    }
    if (codePoint < 0x80) {
        out->push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string Utf16ToUtf8(const uint16_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        int32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            int32_t low = units[++i];
            AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &out);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(kReplacementCharacter, &out);
        } else {
            AppendUtf8(unit, &out);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (NextCodePoint(text, &i) < 0) return false;
    }
    return true;
}

std::string BytesToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    for (char c : bytes) AppendUtf8(static_cast<unsigned char>(c), &out);
    return out;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string PercentEncode(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    static const std::string_view kPlain = "!#$&+.^_`{|}~";
    std::string out;
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                     (byte >= '0' && byte <= '9') || kPlain.find(c) != std::string_view::npos;
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0F]);
        }
    }
    return out;
}

std::string Printable(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        int32_t codePoint = NextCodePoint(text, &i);
        char escape[16];
        if (codePoint < 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[start]));
            out += escape;
        } else if (IsHiddenControl(codePoint)) {
            if (codePoint < 0x100) {
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(codePoint));
            } else {
                std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(codePoint));
            }
            out += escape;
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    size_t i = 0;
    while (i < text.size()) {
        NextCodePoint(text, &i);
        ++width;
    }
    return width;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

std::string_view TrimSpace(std::string_view text) {
    const std::string_view kSpace = " \t\r\n";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return std::string_view();
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace qvmime::tool
