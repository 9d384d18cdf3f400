// The byte encodings of header texts: base64 and Q (RFC 2047 encoded words)
// and percent escapes (RFC 2231 extended values).
#pragma once

#include <string>
#include <string_view>

namespace qvmime::util {

// Bytes as base64 with padding, on one line.
std::string Base64Encode(std::string_view bytes);

// The bytes of base64 text; characters outside the alphabet are skipped and
// a final incomplete group gives the bytes it holds.
std::string Base64Decode(std::string_view text);

// Whether a byte stands for itself in a Q word in any header position (a
// phrase included): letters, digits and !*+-/.
bool IsPlainInQ(unsigned char c);

// Bytes as the encoded text of a Q word: SPACE as "_", other bytes that are
// not plain as "=XX".
std::string QEncode(std::string_view bytes);

// The length QEncode gives for the bytes.
size_t QEncodedLength(std::string_view bytes);

// The bytes of a Q word's encoded text: "_" is SPACE, "=XX" escapes are
// decoded, a malformed escape stays as it is.
std::string QDecode(std::string_view text);

// Decodes every well-formed "%XX" escape; any other "%" stays.
std::string PercentDecode(std::string_view text);

// Escapes every byte that may not stand in an extended parameter value:
// all but letters, digits and !#$&+.^_`{|}~ become "%XX".
std::string PercentEncode(std::string_view bytes);

}  // namespace qvmime::util
