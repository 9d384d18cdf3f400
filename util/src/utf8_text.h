// UTF-8 and UTF-16 text at the byte level, and the ASCII helpers that header
// texts need. No library calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvmime::util {

constexpr int32_t kReplacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence at text[*position]; advances *position past it
// and returns the code point, or returns -1 and advances by one byte for a
// malformed sequence (overlong forms and surrogates included).
int32_t NextCodePoint(std::string_view text, size_t* position);

// Appends the UTF-8 form of a code point (U+FFFD for one that is not a
// Unicode scalar value).
void AppendUtf8(int32_t codePoint, std::string* out);

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The bytes as UTF-8 with every malformed byte replaced by U+FFFD.
std::string Utf8WithReplacements(std::string_view bytes);

// UTF-16 code units as UTF-8. An unpaired surrogate becomes U+FFFD, or
// makes the call return false when strict.
bool Utf16ToUtf8(const char16_t* units, size_t count, bool strict, std::string* out);

// Well-formed UTF-8 as UTF-16 (a malformed byte becomes U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);

// ASCII lower case; other bytes unchanged.
std::string AsciiLower(std::string_view text);

// Whether two texts are equal without regard to ASCII case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The text without leading and trailing spaces, tabs, CR and LF.
std::string_view TrimSpace(std::string_view text);

// Whether every byte is printable ASCII (space to "~").
bool IsPrintableAscii(std::string_view text);

// Whether c is SPACE, TAB, CR or LF.
inline bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace qvmime::util
