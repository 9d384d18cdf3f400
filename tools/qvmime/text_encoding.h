// Byte-level text helpers of the tool: UTF-8 and UTF-16, percent escapes,
// and texts made safe to show on a terminal. No library calls.
#ifndef QVMIME_TOOLS_QVMIME_TEXT_ENCODING_H
#define QVMIME_TOOLS_QVMIME_TEXT_ENCODING_H

#include <cstdint>
#include <string>
#include <string_view>

namespace qvmime::tool {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint16_t* units, size_t count);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// Header bytes outside encoded words as UTF-8: kept when they already are
// UTF-8, otherwise read as ISO-8859-1.
std::string BytesToUtf8(std::string_view bytes);

// Decodes every well-formed "%XX" escape; any other "%" stays as it is.
std::string PercentDecode(std::string_view text);

// Escapes every byte that may not stand in an extended parameter value
// unquoted: all but letters, digits and !#$&+.^_`{|}~ become "%XX".
std::string PercentEncode(std::string_view bytes);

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

// Decodes one UTF-8 sequence at text[*position]; advances *position past it
// and returns the code point, or returns -1 and advances by one byte for a
// malformed sequence.
int32_t NextCodePoint(std::string_view text, size_t* position);

// Appends the UTF-8 form of a code point.
void AppendUtf8(int32_t codePoint, std::string* out);

}  // namespace qvmime::tool

#endif
