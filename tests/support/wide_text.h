// 16-bit texts in tests: literals of the platform's WideChar and a string
// type that gtest can compare and print.
#pragma once

#include <string>

#include "platform/platform.h"

#ifdef _WIN32
#define QV_W(text) L##text
#else
#define QV_W(text) u##text
#endif

namespace qvmime::testing {

using WideText = std::basic_string<WideChar>;

// A readable form for failure messages (ASCII kept, the rest as \uXXXX).
inline std::string Printable(const WideChar* text) {
    if (text == nullptr) return "(null)";
    std::string out;
    static const char kHex[] = "0123456789ABCDEF";
    for (const WideChar* p = text; *p != 0; ++p) {
        const auto unit = static_cast<uint32_t>(*p);
        if (unit >= 0x20 && unit < 0x7F) {
            out.push_back(static_cast<char>(unit));
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
        }
    }
    return out;
}

inline WideText Wide(const WideChar* text) { return text == nullptr ? WideText() : WideText(text); }

}  // namespace qvmime::testing
