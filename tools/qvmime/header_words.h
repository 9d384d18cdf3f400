// Header texts for people and for new messages, through the companion
// library (qvmime_util.h), which holds the rules.
#ifndef QVMIME_TOOLS_QVMIME_HEADER_WORDS_H
#define QVMIME_TOOLS_QVMIME_HEADER_WORDS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "qvmime/qvmime.h"

namespace qvmime::tool {

// A header text with its encoded words decoded, as UTF-8.
std::string DecodeHeaderText(std::string_view text);

// The decoded value of a parameter of the first field with that name
// (sections joined, percent escapes and character set undone); empty when
// there is none.
std::string DecodedParameter(QVMIME_HANDLE entity, const std::string& field, const std::string& parameter);

// A text body's bytes as UTF-8, converted from its charset parameter by
// the companion library's rules for text bodies.
std::string TextBodyToUtf8(const std::string& bytes, const std::string& charset);

// The name a part gives for its content, decoded, not yet made safe. Empty
// when it has none.
std::string NameOfPart(QVMIME_HANDLE entity);

// UTF-8 text as RFC 2047 encoded words of at most 75 characters each in a
// character set, separated by a space; B or Q encoding. Returns 0 or the
// library's code (MIMEUTIL_E_NOT_REPRESENTABLE, MIMEUTIL_E_UNKNOWN_CHARSET).
uint32_t EncodeHeaderWords(const std::string& text, const std::string& charset, bool useQ, std::string* out);

// A header text for a new message: kept when it is printable ASCII without
// "=?", otherwise with encoded words where it needs them, folded between
// words. For an address ("Name <a@b>") only the display name is encoded
// (without its quotes); a bare address stays as it is.
std::string HeaderTextForMessage(std::string_view text, bool isAddress);

}  // namespace qvmime::tool

#endif
