// Decodes the RFC 2047 encoded words of a header text into UTF-16, and tells
// whether a text seems to hold one.
#pragma once

#include <string>
#include <string_view>

#include "base/heap_string.h"

namespace qvmime {

// The header text with every encoded word replaced by its decoded text.
// Text outside words is taken to be in the ANSI code page and stays as it
// is, white space next to plain text included; white space alone (SPACE,
// TAB, the line breaks of a fold) between two encoded words is dropped. B is
// base64, Q is quoted-printable with "_" standing for SPACE; a word's bytes
// end at its first zero byte. The bytes of adjacent words whose charsets
// have one code page are joined and converted together, so that a character
// split over two words decodes whole. Words whose charset is unknown, or
// whose bytes cannot be converted, are dropped; a word with another letter
// stays as its inner text (without "=?" and "?=") and counts as plain text.
// From an "=?" that no "?=" closes on, the rest of the text is kept
// unchanged and nothing in it is decoded; the same holds for an "=?" whose
// first closing "?=" leaves no "?" inside the word. Returns a null string
// for a null text. Throws std::bad_alloc when memory runs out.
WideHeapString DecodeEncodedWords(const char* text);

// Whether the text holds an "=?" and, after the place where it begins, a
// "?=" (the first of each counts). False for a null text.
bool ContainsEncodedWords(const char* text);

// The bytes of a Q word's encoded text: quoted-printable escapes decoded,
// soft line breaks removed, malformed escapes kept byte for byte, and every
// "_" outside an escape turned into SPACE.
std::string DecodeQText(std::string_view encoded);

}  // namespace qvmime
