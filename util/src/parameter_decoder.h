// Parameter values for people: RFC 2231 sections joined, percent escapes
// undone in their character set, RFC 2047 words and raw 8-bit bytes of
// plain values decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entity_reader.h"

namespace qvmime::util {

// The value of the parameter with that name (any case) as UTF-8, or none
// when the list has no usable value of it. In order of preference: one
// extended value (name*=charset'language'text); numbered sections from
// name*0 up to the first missing number (a repeated number counts the first
// time), each "name*N*" section percent-decoded and each "name*N" section
// taken as it stands, the whole converted from the character set of section
// 0 when any section is extended, else read as a plain value; the
// first plain value, read by DecodeHeaderText with fallbackCharset for raw
// 8-bit bytes. Bytes not valid in a declared character set become U+FFFD;
// an unknown declared character set reads them as raw 8-bit bytes.
std::optional<std::string> DecodeParameter(const std::vector<Parameter>& parameters, std::string_view name,
                                           std::string_view fallbackCharset);

// The file name an entity gives for its content: the filename of its
// Content-Disposition, else the name of its Content-Type, decoded by
// DecodeParameter with the Content-Type's charset as fallback; none when it
// gives none or an empty one. Returns 0 or the library's code.
uint32_t ReadFileName(QVMIME_HANDLE entity, std::optional<std::string>* name);

}  // namespace qvmime::util
