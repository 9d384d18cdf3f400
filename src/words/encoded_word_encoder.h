// Builds one RFC 2047 encoded word: "=?" charset "?" letter "?" text "?=".
#pragma once

#include <cstdint>

#include "base/heap_string.h"

namespace qvmime {

enum class WordEncoding : uint32_t { kBase64 = 0, kQuoted = 1 };

// Wraps the text's bytes (used as they are, up to the terminator) in one
// encoded word labelled with the charset, copied verbatim. B is base64 with
// "=" pads. Q writes SPACE as "_", leaves the bytes 33..126 other than "=",
// "?", "_" and the fourteen specials of quoted-printable as they are, and
// writes every other byte as "=" and two upper-case hex digits; it never
// breaks the word, however long the text. Returns a null string for a null
// or empty text, a null charset or an unknown encoding. Throws
// std::bad_alloc when memory runs out.
HeapString EncodeEncodedWord(const char* text, const char* charset, uint32_t encoding);

}  // namespace qvmime
