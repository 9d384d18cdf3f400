#include "words/encoded_word_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/base64_codec.h"
#include "base/binary_data.h"
#include "codecs/quoted_printable_stream.h"
#include "headers/charset_table.h"
#include "platform/charset_service.h"
#include "platform/platform.h"
#include "sinks/output_stream.h"

namespace qvmime {
namespace {

using WideText = std::basic_string<WideChar>;

constexpr std::string_view kWordOpen = "=?";
constexpr std::string_view kWordClose = "?=";

// Collects what the quoted-printable stage passes on.
class ByteCollector : public MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t) override {
        if (length > 0) bytes.append(reinterpret_cast<const char*>(data), length);
        return 0;
    }
    std::string bytes;
};

// Appends the NUL-terminated bytes converted from the code page. Returns
// false, having appended nothing, when the conversion fails.
bool AppendConverted(uint32_t codePage, const char* bytes, WideText& out) {
    const int units = platform::MultiByteToWide(codePage, bytes, -1, nullptr, 0);
    if (units <= 0) return false;
    std::vector<WideChar> converted(static_cast<size_t>(units));
    const int written = platform::MultiByteToWide(codePage, bytes, -1, converted.data(), units);
    if (written <= 0) return false;
    // Only what the conversion wrote, up to its terminating zero; a
    // converter that ends without one must not make this read past it.
    const auto end = converted.begin() + std::min(written, units);
    out.append(converted.begin(), std::find(converted.begin(), end, WideChar(0)));
    return true;
}

// A word's bytes through its code page. Where the plain conversion lacks
// the code page, the character-set service that named it converts instead.
void AppendWordText(uint32_t codePage, const char* bytes, WideText& out) {
    if (AppendConverted(codePage, bytes, out)) return;
    const size_t n = std::strlen(bytes);
    if (n == 0) return;
    // No character takes less than one byte.
    std::vector<WideChar> converted(n);
    const uint32_t units = platform::ConvertWithCharsetService(codePage, bytes, static_cast<uint32_t>(n),
                                                                converted.data(), static_cast<uint32_t>(n));
    out.append(converted.data(), units);
}

void AppendAnsi(std::string_view text, WideText& out) {
    if (text.empty()) return;
    AppendConverted(platform::kAnsiCodePage, std::string(text).c_str(), out);
}

// Decodes one inner text (charset "?" letter ... "?" encoded text) into out.
void AppendWord(std::string_view inner, WideText& out) {
    const size_t firstMark = inner.find('?');
    const size_t secondMark = inner.find('?', firstMark + 1);
    const std::string charset(inner.substr(0, firstMark));
    const char letter = firstMark + 1 < inner.size() ? inner[firstMark + 1] : '\0';
    const std::string encoded(inner.substr(secondMark + 1));

    std::string bytes;
    if (letter == 'B' || letter == 'b') {
        BinaryData decoded;
        Base64Codec codec;
        codec.Decode(encoded.c_str(), decoded);
        if (decoded.length() > 0) bytes.assign(reinterpret_cast<const char*>(decoded.storage()), decoded.length());
    } else if (letter == 'Q' || letter == 'q') {
        bytes = DecodeQText(encoded);
    } else {
        AppendAnsi(inner, out);
        return;
    }
    uint32_t codePage = 0;
    if (!CharsetToCodePage(charset.c_str(), &codePage)) return;
    // c_str() ends the bytes at their first zero byte, as the word ends there.
    AppendWordText(codePage, bytes.c_str(), out);
}

// Where the word opened at `open` closes: the position of its closing "?=",
// or npos when it is no encoded word.
size_t FindWordClose(std::string_view rest, size_t open) {
    const size_t close = rest.find(kWordClose);
    if (close == std::string_view::npos || close <= open) return std::string_view::npos;
    const size_t innerStart = open + kWordOpen.size();
    const std::string_view before = close > innerStart ? rest.substr(innerStart, close - innerStart) : std::string_view();
    const auto marks = std::count(before.begin(), before.end(), '?');
    if (marks == 0) return std::string_view::npos;
    if (marks == 1) {
        // This "?" ends the letter and its "=" starts an escape of the
        // encoded text: the next "?=" closes the word.
        return rest.find(kWordClose, close + 1);
    }
    return close;
}

}  // namespace

std::string DecodeQText(std::string_view encoded) {
    ByteCollector collector;
    MIMELibQuotedPrintableDecodeStream stage(&collector);
    // One byte at a time, so that an "_" the stage passes on by itself is
    // known to stand outside any escape.
    for (const char c : encoded) {
        const size_t before = collector.bytes.size();
        const auto byte = static_cast<uint8_t>(c);
        // The collector never refuses a write.
        static_cast<void>(stage.Write(&byte, 1, 0));
        if (c == '_' && collector.bytes.size() == before + 1 && collector.bytes.back() == '_') collector.bytes.back() = ' ';
    }
    static_cast<void>(stage.Write(nullptr, 0, 1));
    return std::move(collector.bytes);
}

WideHeapString DecodeEncodedWords(const char* text) {
    if (text == nullptr) return WideHeapString();
    std::string_view rest(text);
    WideText result;
    while (!rest.empty()) {
        const size_t open = rest.find(kWordOpen);
        if (open == std::string_view::npos) {
            AppendAnsi(rest, result);
            break;
        }
        AppendAnsi(rest.substr(0, open), result);
        const size_t close = FindWordClose(rest, open);
        if (close == std::string_view::npos) {
            AppendAnsi(rest.substr(open), result);
            break;
        }
        const size_t innerStart = open + kWordOpen.size();
        AppendWord(close > innerStart ? rest.substr(innerStart, close - innerStart) : std::string_view(), result);
        rest.remove_prefix(close + kWordClose.size());
    }
    WideHeapString decoded(result.c_str());
    if (decoded.text() == nullptr) throw std::bad_alloc();
    return decoded;
}

bool ContainsEncodedWords(const char* text) {
    if (text == nullptr) return false;
    const std::string_view view(text);
    const size_t open = view.find(kWordOpen);
    const size_t close = view.find(kWordClose);
    return open != std::string_view::npos && close != std::string_view::npos && close > open;
}

}  // namespace qvmime
