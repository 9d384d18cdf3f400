// What a caller's text must be to stand in a written header at a given
// place: a field name, a token (a parameter name, a character set, a
// language) or a multipart boundary. A text that passes cannot end its
// place early, start a header line or change what follows it.
#pragma once

namespace qvmime {

// One or more printable ASCII characters other than ":" (no SPACE, no
// control character, no byte of 0x80 or above).
bool IsFieldName(const char* text);

// One or more ASCII characters other than SPACE, control characters and
// the special characters ()<>@,;:\"/[]?= (an RFC 2045 token).
bool IsToken(const char* text);

// A token that can also stand between the single quotes of an extended
// parameter value (charset'language'value): no "'", "*" or "%" either.
// The empty text passes (no character set or language).
bool IsExtendedValueLabel(const char* text);

// A character of a token other than "'", "*" and "%": what stands
// unescaped in an extended parameter value.
bool IsAttributeChar(char c);

// 1 to 70 characters of DIGIT, ALPHA, '()+_,-./:=? and SPACE, the last not
// a SPACE (an RFC 2046 boundary).
bool IsBoundary(const char* text);

}  // namespace qvmime
