// UTF-16 to UTF-8, the one encoder that the log library, the library's code
// pages on Linux and the companion library (with the tool) share. Header
// only and freestanding: it includes the standard library and nothing else,
// so that every library of the project may include it.
//
// A high surrogate followed by a low one is one character beyond the 16-bit
// range; any other surrogate (a lone high or low one, or a pair in the
// wrong order) is unpaired: the encoder writes U+FFFD for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvcommon {

constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr int32_t kUnpairedSurrogate = -1;

// The code point that starts at units[*position] (of count units), and
// *position past it: one unit, or two for a surrogate pair. An unpaired
// surrogate gives kUnpairedSurrogate and moves past its one unit.
template <typename Unit>
int32_t NextUtf16CodePoint(const Unit* units, size_t count, size_t* position) {
    const size_t i = *position;
    const uint32_t unit = static_cast<uint16_t>(units[i]);
    *position = i + 1;
    if (unit < 0xD800 || unit > 0xDFFF) return static_cast<int32_t>(unit);
    if (unit <= 0xDBFF && i + 1 < count) {
        const uint32_t low = static_cast<uint16_t>(units[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            *position = i + 2;
            return static_cast<int32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        }
    }
    return kUnpairedSurrogate;
}

// Appends the UTF-8 form of a code point below 0x110000.
inline void AppendUtf8(uint32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Appends count UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
template <typename Unit>
void AppendUtf16AsUtf8(const Unit* units, size_t count, std::string& out) {
    size_t i = 0;
    while (i < count) {
        const int32_t codePoint = NextUtf16CodePoint(units, count, &i);
        AppendUtf8(codePoint == kUnpairedSurrogate ? kReplacementCharacter : static_cast<uint32_t>(codePoint), out);
    }
}

}  // namespace qvcommon
