// Header texts for people: RFC 2047 encoded words decoded into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qvmime::util {

// A header text as UTF-8: line breaks removed (the white space of a fold
// stays), encoded words decoded, white space between two adjacent words
// left out, and the bytes of adjacent words in the same character set
// joined before they are converted (a character cut between two words comes
// out whole). Words in an unknown character set stay as they were, as do
// malformed words. Text outside words is read by EightBitToUtf8 with
// fallbackCharset. Time and memory are linear in the length of the text.
std::string DecodeHeaderText(std::string_view text, std::string_view fallbackCharset = std::string_view());

}  // namespace qvmime::util
