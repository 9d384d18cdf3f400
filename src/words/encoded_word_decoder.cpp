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
    int units = 0;
    if (platform::MultiByteToWide(codePage, bytes, -1, nullptr, 0, &units) != 0 || units <= 0) return false;
    std::vector<WideChar> converted(static_cast<size_t>(units));
    int written = 0;
    if (platform::MultiByteToWide(codePage, bytes, -1, converted.data(), units, &written) != 0 || written <= 0) {
        return false;
    }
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

// One word's inner text (charset "?" letter ... "?" encoded text) taken
// apart. A B or Q word carries its decoded bytes, cut at their first zero
// byte, as the word ends there.
struct Word {
    bool encoded = false;  // letter B or Q
    std::string charset;
    std::string bytes;
};

Word ReadWord(std::string_view inner) {
    const size_t firstMark = inner.find('?');
    const size_t secondMark = inner.find('?', firstMark + 1);
    const char letter = firstMark + 1 < inner.size() ? inner[firstMark + 1] : '\0';
    Word word;
    const std::string encoded(inner.substr(secondMark + 1));
    if (letter == 'B' || letter == 'b') {
        BinaryData decoded;
        Base64Codec codec;
        codec.Decode(encoded.c_str(), decoded);
        if (decoded.length() > 0) word.bytes.assign(reinterpret_cast<const char*>(decoded.storage()), decoded.length());
    } else if (letter == 'Q' || letter == 'q') {
        word.bytes = DecodeQText(encoded);
    } else {
        return word;
    }
    word.encoded = true;
    word.charset.assign(inner.substr(0, firstMark));
    word.bytes.resize(std::strlen(word.bytes.c_str()));
    return word;
}

// SPACE, TAB and the line breaks of a fold: what may stand between two
// encoded words and is then dropped.
bool IsLinearWhiteSpace(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The bytes of adjacent encoded words in one character set, converted
// together, so that a character a mail program split over two words comes
// out whole. A run whose charset has no code page is dropped.
class WordRun {
public:
    // Adds the word to the run, or converts the run into out and starts a
    // new one when the word's character set differs.
    void Add(Word& word, WideText& out) {
        uint32_t codePage = 0;
        const bool known = CharsetToCodePage(word.charset.c_str(), &codePage);
        if (active_ && known == known_ && (!known || codePage == codePage_)) {
            bytes_ += word.bytes;
            return;
        }
        Flush(out);
        active_ = true;
        known_ = known;
        codePage_ = codePage;
        bytes_ = std::move(word.bytes);
    }
    void Flush(WideText& out) {
        if (active_ && known_) AppendWordText(codePage_, bytes_.c_str(), out);
        active_ = false;
        bytes_.clear();
    }

private:
    bool active_ = false;
    bool known_ = false;
    uint32_t codePage_ = 0;
    std::string bytes_;
};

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
    WordRun run;
    // The last thing appended was an encoded word: white space alone before
    // the next one is dropped.
    bool afterWord = false;
    while (!rest.empty()) {
        const size_t open = rest.find(kWordOpen);
        const size_t close = open == std::string_view::npos ? open : FindWordClose(rest, open);
        if (close == std::string_view::npos) {
            run.Flush(result);
            AppendAnsi(rest, result);
            break;
        }
        const std::string_view before = rest.substr(0, open);
        const size_t innerStart = open + kWordOpen.size();
        const std::string_view inner =
            close > innerStart ? rest.substr(innerStart, close - innerStart) : std::string_view();
        Word word = ReadWord(inner);
        if (!afterWord || !word.encoded || !IsLinearWhiteSpace(before)) {
            run.Flush(result);
            AppendAnsi(before, result);
        }
        if (word.encoded) {
            run.Add(word, result);
        } else {
            run.Flush(result);
            AppendAnsi(inner, result);
        }
        afterWord = word.encoded;
        rest.remove_prefix(close + kWordClose.size());
    }
    run.Flush(result);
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
