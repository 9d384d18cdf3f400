// Byte-level text helpers of the tool: texts made safe to show on a
// terminal, and the checks of command-line texts. No library calls; the
// rules for message texts are the companion library's.
#ifndef QVMIME_TOOLS_QVMIME_TEXT_ENCODING_H
#define QVMIME_TOOLS_QVMIME_TEXT_ENCODING_H

#include <cstdint>
#include <string>
#include <string_view>

namespace qvmime::tool {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// The text for a terminal: control characters (C0, DEL, C1) and the
// direction overrides become "\xNN" or "\u{NNNN}"; bytes that are not UTF-8
// become "\xNN".
std::string Printable(std::string_view text);

// The number of characters of UTF-8 text, for lining up columns.
size_t DisplayWidth(std::string_view text);

// ASCII lower case; other bytes unchanged.
std::string AsciiLower(std::string_view text);

// Whether two texts are equal without regard to ASCII case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The text without leading and trailing spaces, tabs, CR and LF.
std::string_view TrimSpace(std::string_view text);

// Whether every byte is printable ASCII (space to "~").
bool IsPrintableAscii(std::string_view text);

}  // namespace qvmime::tool

#endif
