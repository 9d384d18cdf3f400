#include "words/encoded_word_encoder.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "codecs/base64_codec.h"

namespace qvmime {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Bytes that mail software may treat specially in a header; they are
// escaped although they are printable (the same fourteen as in bodies).
constexpr std::string_view kSpecials = "!\"#$@[\\]^`{|}~";
constexpr unsigned char kFirstPrintable = 33;
constexpr unsigned char kLastPrintable = 126;

// Whether a printable byte must still be escaped inside a Q word: "=" starts
// an escape, "?" could end the word, "_" stands for SPACE.
bool EscapedInWord(unsigned char b) {
    return b == '=' || b == '?' || b == '_' || kSpecials.find(static_cast<char>(b)) != std::string_view::npos;
}

void AppendQText(std::string_view bytes, std::string& word) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ') {
            word += '_';
        } else if (b >= kFirstPrintable && b <= kLastPrintable && !EscapedInWord(b)) {
            word += c;
        } else {
            word += '=';
            word += kHexDigits[b >> 4];
            word += kHexDigits[b & 0x0F];
        }
    }
}

}  // namespace

HeapString EncodeEncodedWord(const char* text, const char* charset, uint32_t encoding) {
    if (text == nullptr || charset == nullptr || text[0] == '\0') return HeapString();
    const std::string_view bytes(text);
    std::string word = "=?";
    word += charset;
    word += '?';
    if (encoding == static_cast<uint32_t>(WordEncoding::kBase64)) {
        Base64Codec codec;
        const char* encoded = codec.Encode(text, static_cast<uint32_t>(bytes.size()));
        if (encoded == nullptr) return HeapString();
        word += "B?";
        word += encoded;
    } else if (encoding == static_cast<uint32_t>(WordEncoding::kQuoted)) {
        word += "Q?";
        AppendQText(bytes, word);
    } else {
        return HeapString();
    }
    word += "?=";
    HeapString result(word.c_str());
    if (result.IsNull()) throw std::bad_alloc();
    return result;
}

}  // namespace qvmime
