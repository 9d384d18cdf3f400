// Header texts for people: RFC 2047 encoded words decoded into UTF-8, RFC
// 2231 extended values (percent escapes, character set, numbered sections)
// decoded, and non-ASCII texts encoded into words for a new message. The
// character-set work is the library's; the tool adds what the library
// leaves to its callers.
#ifndef QVMIME_TOOLS_QVMIME_HEADER_WORDS_H
#define QVMIME_TOOLS_QVMIME_HEADER_WORDS_H

#include <string>
#include <string_view>
#include <vector>

#include "entity_fields.h"

namespace qvmime::tool {

// A header text with its encoded words decoded, as UTF-8. White space
// between two adjacent encoded words goes; in Q words "_" is a space. A word
// the library cannot decode (unknown character set) stays as it was. Text
// outside words is taken as UTF-8, or as ISO-8859-1 when it is not UTF-8.
std::string DecodeHeaderText(std::string_view text);

// Bytes in a character set (an extended value after percent decoding) as
// UTF-8; an empty or unknown character set reads them as DecodeHeaderText
// reads text outside words.
std::string CharsetBytesToUtf8(const std::string& bytes, const std::string& charset);

// The value of a parameter (any case) of a list, decoded for people: numbered
// sections (name*0, name*1, ...) joined, percent escapes of extended values
// decoded in their character set, encoded words decoded. Empty when the
// parameter is not there.
std::string DecodedParameter(const std::vector<Parameter>& parameters, std::string_view name);

// The name a part gives for its content: the filename of its
// Content-Disposition, else the name of its Content-Type; decoded, not yet
// made safe. Empty when it has none.
std::string NameOfPart(QVMIME_HANDLE entity);

// Whether every byte is printable ASCII (space to "~").
bool IsPrintableAscii(std::string_view text);

// UTF-8 text as RFC 2047 encoded words of at most 75 characters each, cut
// between characters, separated by a space; B or Q encoding. With a
// character set other than UTF-8 each piece is converted into it first.
// Returns false when the library refuses or the text has no form in the
// character set.
bool EncodeHeaderWords(std::string_view text, const std::string& charset, bool useQ, std::string* out);

// A header text for a new message: kept when it is printable ASCII without
// "=?", otherwise encoded words in UTF-8 (B), folded between words. For an
// address ("Name <a@b>") only the display name is encoded.
std::string HeaderTextForMessage(std::string_view text, bool isAddress);

}  // namespace qvmime::tool

#endif
