// Text in named character sets to and from UTF-8. Bytes to UTF-8 go through
// the library's own character-set service (an encoded word handed to
// QVMIMEDecodeEncodedWords); UTF-8 to bytes through the system's converter
// (platform/system_charsets.h), checked against the library's reading of
// the result. UTF-8, US-ASCII and the UTF-16 forms are converted here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvmime::util {

// Whether a character-set name can stand in a header: 1-64 RFC 2045 token
// characters other than "*".
bool IsCharsetName(std::string_view charset);

// Bytes in charset as UTF-8; a byte that is not valid in it becomes U+FFFD.
// Returns 0 or MIMEUTIL_E_UNKNOWN_CHARSET.
uint32_t CharsetToUtf8(std::string_view bytes, std::string_view charset, std::string* out);

// Well-formed UTF-8 in charset. Returns 0, MIMEUTIL_E_UNKNOWN_CHARSET or
// MIMEUTIL_E_NOT_REPRESENTABLE (a character has no form in it).
uint32_t Utf8ToCharset(std::string_view text, std::string_view charset, std::string* out);

// Bytes that claim no character set, as UTF-8: kept when they are
// well-formed UTF-8, else read in fallbackCharset, else in windows-1252.
std::string EightBitToUtf8(std::string_view bytes, std::string_view fallbackCharset);

// Whether the name is US-ASCII.
bool IsAsciiName(std::string_view charset);

// Whether the name is UTF-8 or US-ASCII (whose text is UTF-8 as it is).
bool IsUtf8Compatible(std::string_view charset);

}  // namespace qvmime::util
