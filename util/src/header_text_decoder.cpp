#include "header_text_decoder.h"

#include <vector>

#include "charset_converter.h"
#include "utf8_text.h"
#include "word_codecs.h"

namespace qvmime::util {
namespace {

struct Word {
    size_t begin;
    size_t end;  // one past the closing "?="
    std::string_view charset;
    std::string bytes;
};

// The next place of a pattern at or after a position, remembered: the
// positions asked for only grow, so every byte of the text is searched at
// most once for each pattern.
class ForwardFinder {
public:
    ForwardFinder(std::string_view text, std::string_view pattern) : text_(text), pattern_(pattern) {}

    size_t From(size_t position) {
        if (!searched_ || (found_ != std::string_view::npos && found_ < position)) {
            found_ = text_.find(pattern_, position);
            searched_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    std::string_view pattern_;
    size_t found_ = std::string_view::npos;
    bool searched_ = false;
};

class WhiteSpaceFinder {
public:
    explicit WhiteSpaceFinder(std::string_view text) : text_(text) {}

    size_t From(size_t position) {
        if (!searched_ || (found_ != std::string_view::npos && found_ < position)) {
            found_ = text_.find_first_of(" \t", position);
            searched_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    size_t found_ = std::string_view::npos;
    bool searched_ = false;
};

// Finds the encoded words of a text one after another.
class WordScanner {
public:
    explicit WordScanner(std::string_view text)
        : text_(text), opens_(text, "=?"), questions_(text, "?"), closes_(text, "?="), spaces_(text) {}

    // The next well-formed word at or after position, or false.
    bool Next(size_t position, Word* word) {
        for (size_t start = opens_.From(position); start != std::string_view::npos; start = opens_.From(start + 1)) {
            if (Parse(start, word)) return true;
        }
        return false;
    }

private:
    // "=?charset?X?text?=" at begin, without white space inside.
    bool Parse(size_t begin, Word* word) {
        size_t charsetEnd = questions_.From(begin + 2);
        if (charsetEnd == std::string_view::npos || charsetEnd == begin + 2) return false;
        if (charsetEnd + 2 >= text_.size() || text_[charsetEnd + 2] != '?') return false;
        char encoding = static_cast<char>(text_[charsetEnd + 1] & ~0x20);
        if (encoding != 'B' && encoding != 'Q') return false;
        size_t payloadBegin = charsetEnd + 3;
        size_t close = closes_.From(payloadBegin);
        if (close == std::string_view::npos) return false;
        size_t space = spaces_.From(begin);
        if (space != std::string_view::npos && space < close) return false;
        std::string_view charset = text_.substr(begin + 2, charsetEnd - begin - 2);
        // RFC 2231 lets a language follow the character set after "*".
        charset = charset.substr(0, charset.find('*'));
        if (!IsCharsetName(charset)) return false;
        std::string_view payload = text_.substr(payloadBegin, close - payloadBegin);
        word->begin = begin;
        word->end = close + 2;
        word->charset = charset;
        word->bytes = encoding == 'B' ? Base64Decode(payload) : QDecode(payload);
        return true;
    }

    std::string_view text_;
    ForwardFinder opens_;
    ForwardFinder questions_;
    ForwardFinder closes_;
    WhiteSpaceFinder spaces_;
};

bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

std::string WithoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

}  // namespace

std::string DecodeHeaderText(std::string_view given, std::string_view fallbackCharset) {
    std::string unfolded = WithoutLineBreaks(given);
    std::string_view text = unfolded;
    WordScanner scanner(text);
    std::string out;
    size_t position = 0;
    Word word;
    while (position < text.size() && scanner.Next(position, &word)) {
        out += EightBitToUtf8(text.substr(position, word.begin - position), fallbackCharset);
        // A run of words in one character set, separated by white space only.
        size_t runBegin = word.begin;
        size_t runEnd = word.end;
        std::string_view charset = word.charset;
        std::string bytes = std::move(word.bytes);
        Word next;
        while (scanner.Next(runEnd, &next) && IsBlank(text.substr(runEnd, next.begin - runEnd)) &&
               EqualsIgnoringCase(next.charset, charset)) {
            bytes += next.bytes;
            runEnd = next.end;
        }
        std::string decoded;
        if (CharsetToUtf8(bytes, charset, &decoded) == 0) {
            out += decoded;
        } else {
            out += EightBitToUtf8(text.substr(runBegin, runEnd - runBegin), fallbackCharset);
        }
        position = runEnd;
        // White space up to a following word in another character set goes.
        size_t afterBlank = text.find_first_not_of(" \t", position);
        if (afterBlank != std::string_view::npos && afterBlank > position && scanner.Next(position, &next) &&
            next.begin == afterBlank) {
            position = afterBlank;
        }
    }
    if (position < text.size()) out += EightBitToUtf8(text.substr(position), fallbackCharset);
    return out;
}

}  // namespace qvmime::util
