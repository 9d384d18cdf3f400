// Decodes the RFC 2047 encoded words of a header text into UTF-16, and tells
// whether a text seems to hold one.
#pragma once

#include <string>
#include <string_view>

#include "base/heap_string.h"

namespace qvmime {

// The header text with every encoded word replaced by its decoded text.
// Text outside words is taken to be in the ANSI code page and stays as it
// is, white space between words included. Each word is decoded on its own:
// B is base64, Q is quoted-printable with "_" standing for SPACE; its bytes,
// up to the first zero byte, are converted through the code page of its
// charset. A word whose charset is unknown or whose bytes cannot be
// converted is dropped; a word with another letter stays as its inner text
// (without "=?" and "?="). From an "=?" that no "?=" closes on, the rest of
// the text is kept unchanged and nothing in it is decoded; the same holds
// for an "=?" whose first closing "?=" leaves no "?" inside the word.
// Returns a null string for a null text. Throws std::bad_alloc when memory
// runs out.
WideHeapString DecodeEncodedWords(const char* text);

// Whether the text holds an "=?" and, after the place where it begins, a
// "?=" (the first of each counts). False for a null text.
bool ContainsEncodedWords(const char* text);

// The bytes of a Q word's encoded text: quoted-printable escapes decoded,
// soft line breaks removed, malformed escapes kept byte for byte, and every
// "_" outside an escape turned into SPACE.
std::string DecodeQText(std::string_view encoded);

}  // namespace qvmime
