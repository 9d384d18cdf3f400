/*
 * Escapes and measures text for a terminal, and hands the remaining checks to util. Printable and
 * DisplayWidth both walk the text with util::NextCodePoint, which moves the index on and gives a
 * negative value for bytes that are not UTF-8. Escape before measuring, because escapes change the
 * width: a raw ESC counts as one, its "\x1B" as four.
 */
#include "text_encoding.h"

#include <cstdio>

#include "utf8_text.h"

namespace qvmime::tool {
namespace {

// Characters that would change how a terminal shows the text around them.
bool IsHiddenControl(int32_t codePoint) {
    // A negative code point would pass the first test as well, so Printable sorts out invalid
    // bytes before it asks.
    return codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint < 0xA0) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069) ||
           codePoint == 0x200E || codePoint == 0x200F;
}

}  // namespace

bool IsValidUtf8(std::string_view text) { return util::IsValidUtf8(text); }

std::string Printable(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        int32_t codePoint = util::NextCodePoint(text, &i);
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
        util::NextCodePoint(text, &i);
        ++width;
    }
    return width;
}

std::string AsciiLower(std::string_view text) { return util::AsciiLower(text); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return util::EqualsIgnoringCase(a, b); }

bool IsPrintableAscii(std::string_view text) { return util::IsPrintableAscii(text); }

std::string_view TrimSpace(std::string_view text) { return util::TrimSpace(text); }

}  // namespace qvmime::tool
