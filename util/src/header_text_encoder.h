// Texts for a new message: UTF-8 written as RFC 2047 encoded words where a
// header needs them, folded between words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvmime::util {

enum class WordEncoding { kB, kQ, kShorter };

// RFC 2047 allows an encoded word at most this many characters.
constexpr size_t kMaxEncodedWordLength = 75;

// Well-formed UTF-8 text as encoded words in charset, each at most
// kMaxEncodedWordLength long (the first at most firstLimit, when that leaves
// room for a character) and cut between characters; kShorter takes the
// shorter of B and Q for the whole text. Returns 0, 87 (a character set
// name that leaves no room), MIMEUTIL_E_UNKNOWN_CHARSET or
// MIMEUTIL_E_NOT_REPRESENTABLE.
uint32_t EncodeWords(std::string_view text, const std::string& charset, WordEncoding encoding,
                     std::vector<std::string>* words, size_t firstLimit = kMaxEncodedWordLength);

// Well-formed UTF-8 text, plain or not, as encoded words separated by
// single spaces. Returns the codes of EncodeWords, or
// MIMEUTIL_E_INVALID_TEXT for malformed UTF-8.
uint32_t EncodeWordsOnOneLine(std::string_view text, const std::string& charset, WordEncoding encoding,
                              std::string* out);

// A header value for well-formed UTF-8 text, by the rules of
// QVMIMEUtilEncodeHeaderText. Returns the codes of EncodeWords.
uint32_t EncodeHeaderText(std::string_view text, const std::string& charset, WordEncoding encoding,
                          size_t usedOnFirstLine, std::string* out);

// Whether a field holds addresses (From, To, Cc, Reply-To, ...).
bool IsAddressField(std::string_view field);

// A header value for an address list in well-formed UTF-8 ("Name <a@b>,
// c@d"): every display name that is not plain ASCII becomes encoded words
// whole (without its quotes), so that its commas and dots stay inside the
// words; addresses stay as they are. A text with a control character is
// encoded as EncodeHeaderText encodes it. Returns the codes of EncodeWords.
uint32_t EncodeAddressList(std::string_view text, size_t usedOnFirstLine, std::string* out);

}  // namespace qvmime::util
