/*
 * Tests text one character at a time and changes nothing. The character sets are layered:
 * printable ASCII less the token specials gives token characters, and removing three more gives
 * attribute characters. Boundaries use their own list instead, together with limits on length and
 * ending.
 */
#include "headers/header_syntax.h"

#include <cstring>

namespace qvmime {

namespace {

constexpr char kTokenSpecials[] = "()<>@,;:\\\"/[]?=";
constexpr char kLabelSpecials[] = "'*%";
constexpr char kBoundaryExtras[] = "'()+_,-./:=? ";
constexpr size_t kMaxBoundaryLength = 70;

// A byte of 0x80 fails either way: as a signed char it is -128, below the space, and as an
// unsigned one it is 128, above 0x7F.
bool IsPrintableAscii(char c) { return c > ' ' && c < 0x7F; }

bool IsAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsTokenChar(char c) { return IsPrintableAscii(c) && std::strchr(kTokenSpecials, c) == nullptr; }

}  // namespace

bool IsFieldName(const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!IsPrintableAscii(*p) || *p == ':') return false;
    }
    return true;
}

bool IsToken(const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!IsTokenChar(*p)) return false;
    }
    return true;
}

bool IsExtendedValueLabel(const char* text) {
    if (text == nullptr) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!IsAttributeChar(*p)) return false;
    }
    return true;
}

bool IsAttributeChar(char c) { return IsTokenChar(c) && std::strchr(kLabelSpecials, c) == nullptr; }

bool IsBoundary(const char* text) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    // The zero test must come first, or length - 1 would wrap. A space is in the allowed list, so
    // the ending needs its own test: "a b" passes, "a " fails.
    if (length == 0 || length > kMaxBoundaryLength || text[length - 1] == ' ') return false;
    for (size_t i = 0; i < length; ++i) {
        if (!IsAsciiAlphanumeric(text[i]) && std::strchr(kBoundaryExtras, text[i]) == nullptr) return false;
    }
    return true;
}

}  // namespace qvmime
