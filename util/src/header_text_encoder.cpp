#include "header_text_encoder.h"

#include "charset_converter.h"
#include "platform/system_charsets.h"
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"
#include "utf8_text.h"
#include "word_codecs.h"

namespace qvmime::util {
namespace {

// "=?", "?X?" and "?=" around the character set and the encoded text.
constexpr size_t kEncodedWordFrame = 7;
// The widest character: four bytes of UTF-8, as Q escapes.
constexpr size_t kWidestEncodedCharacter = 12;
// Lines of a new header are folded before they grow past this length.
constexpr size_t kFoldLength = 76;

size_t EncodedLength(std::string_view bytes, WordEncoding encoding) {
    return encoding == WordEncoding::kQ ? QEncodedLength(bytes) : (bytes.size() + 2) / 3 * 4;
}

std::string MakeWord(std::string_view bytes, const std::string& charset, WordEncoding encoding) {
    bool q = encoding == WordEncoding::kQ;
    return "=?" + charset + (q ? "?Q?" : "?B?") + (q ? QEncode(bytes) : Base64Encode(bytes)) + "?=";
}

// Whether a space-separated token can stay as it is: printable ASCII that
// does not read as an encoded word. An address in angle brackets stays
// whatever it holds, as long as it holds no control character.
bool StaysPlain(std::string_view token) {
    if (token.size() >= 2 && token.front() == '<' && token.back() == '>') {
        for (char c : token) {
            unsigned char byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) return false;
        }
        return true;
    }
    return IsPrintableAscii(token) && token.find("=?") == std::string_view::npos;
}

std::vector<std::string_view> SplitAtSpaces(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t start = 0;
    for (;;) {
        size_t space = text.find(' ', start);
        tokens.push_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return tokens;
}

// The bytes of one character in a character set, for measuring only: a
// stand-in the converter may write is caught when the whole word is
// converted and checked.
uint32_t MeasureInCharset(std::string_view character, const std::string& charset, std::string* bytes) {
    uint32_t code = platform::Utf8ToSystemCharset(character, charset, bytes);
    // UTF-16 and the other forms converted here are not the system's.
    return code == MIMEUTIL_E_UNKNOWN_CHARSET ? Utf8ToCharset(character, charset, bytes) : code;
}

}  // namespace

uint32_t EncodeWords(std::string_view text, const std::string& charset, WordEncoding encoding,
                     std::vector<std::string>* words, size_t firstLimit) {
    size_t smallest = kEncodedWordFrame + charset.size() + kWidestEncodedCharacter;
    if (smallest > kMaxEncodedWordLength) return QVMIME_ERROR_INVALID_PARAMETER;
    if (firstLimit < smallest || firstLimit > kMaxEncodedWordLength) firstLimit = kMaxEncodedWordLength;
    size_t room = firstLimit - kEncodedWordFrame - charset.size();
    bool utf8 = IsUtf8Compatible(charset);
    if (encoding == WordEncoding::kShorter) {
        std::string all;
        uint32_t code = utf8 ? 0 : Utf8ToCharset(text, charset, &all);
        if (code != 0) return code;
        std::string_view bytes = utf8 ? text : std::string_view(all);
        encoding = QEncodedLength(bytes) < EncodedLength(bytes, WordEncoding::kB) ? WordEncoding::kQ : WordEncoding::kB;
    }
    // Characters are added to a word while its encoded form fits. In other
    // character sets each character is measured on its own (a stateful form
    // such as ISO-2022 counts its escapes for every one, so the sum never
    // falls short) and each word is converted whole and checked, so that it
    // ends in the initial state and holds the text.
    std::vector<std::string> made;
    size_t chunkStart = 0;
    std::string chunkBytes;  // the sum of the measured characters
    size_t position = 0;
    auto emit = [&](size_t end) -> uint32_t {
        std::string_view chunk = text.substr(chunkStart, end - chunkStart);
        std::string bytes;
        uint32_t code = utf8 ? 0 : Utf8ToCharset(chunk, charset, &bytes);
        if (code != 0) return code;
        made.push_back(MakeWord(utf8 ? chunk : std::string_view(bytes), charset, encoding));
        room = kMaxEncodedWordLength - kEncodedWordFrame - charset.size();
        return 0;
    };
    while (position < text.size()) {
        size_t next = position;
        if (NextCodePoint(text, &next) < 0) return MIMEUTIL_E_INVALID_TEXT;
        std::string_view character = text.substr(position, next - position);
        std::string characterBytes;
        uint32_t code = utf8 ? 0 : MeasureInCharset(character, charset, &characterBytes);
        if (code != 0) return code;
        if (utf8) characterBytes = std::string(character);
        if (position > chunkStart && EncodedLength(chunkBytes + characterBytes, encoding) > room) {
            code = emit(position);
            if (code != 0) return code;
            chunkStart = position;
            chunkBytes.clear();
        }
        chunkBytes += characterBytes;
        position = next;
    }
    if (position > chunkStart) {
        uint32_t code = emit(position);
        if (code != 0) return code;
    }
    *words = std::move(made);
    return 0;
}

uint32_t EncodeWordsOnOneLine(std::string_view text, const std::string& charset, WordEncoding encoding,
                              std::string* out) {
    if (!IsValidUtf8(text)) return MIMEUTIL_E_INVALID_TEXT;
    std::vector<std::string> words;
    uint32_t code = EncodeWords(text, charset, encoding, &words);
    if (code != 0) return code;
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    *out = std::move(line);
    return 0;
}

uint32_t EncodeHeaderText(std::string_view text, const std::string& charset, WordEncoding encoding,
                          size_t usedOnFirstLine, std::string* out) {
    if (!IsValidUtf8(text)) return MIMEUTIL_E_INVALID_TEXT;
    if (IsPrintableAscii(text) && text.find("=?") == std::string_view::npos) {
        *out = std::string(text);
        return 0;
    }
    // Items are written with one space (or a fold) between them: plain
    // tokens, and the words of each run of tokens that needs encoding (the
    // spaces inside a run go into the words).
    std::string folded;
    size_t lineLength = usedOnFirstLine;
    bool firstItem = true;
    auto append = [&](std::string_view item) {
        if (!firstItem) {
            // Never fold before an empty item: the line would hold white
            // space only.
            if (!item.empty() && lineLength + 1 + item.size() > kFoldLength) {
                folded += "\r\n ";
                lineLength = 1;
            } else {
                folded += ' ';
                ++lineLength;
            }
        }
        folded += item;
        lineLength += item.size();
        firstItem = false;
    };
    std::vector<std::string_view> tokens = SplitAtSpaces(text);
    for (size_t i = 0; i < tokens.size();) {
        if (tokens[i].empty() || StaysPlain(tokens[i])) {
            append(tokens[i++]);
            continue;
        }
        size_t runEnd = i + 1;
        while (runEnd < tokens.size() && !tokens[runEnd].empty() && !StaysPlain(tokens[runEnd])) ++runEnd;
        size_t begin = static_cast<size_t>(tokens[i].data() - text.data());
        size_t end = static_cast<size_t>(tokens[runEnd - 1].data() - text.data()) + tokens[runEnd - 1].size();
        // The first word fills what is left of the current line.
        size_t used = lineLength + (firstItem ? 0 : 1);
        size_t firstLimit = used < kFoldLength ? kFoldLength - used : 0;
        std::vector<std::string> words;
        uint32_t code = EncodeWords(text.substr(begin, end - begin), charset, encoding, &words, firstLimit);
        if (code != 0) return code;
        for (const std::string& word : words) append(word);
        i = runEnd;
    }
    *out = std::move(folded);
    return 0;
}

}  // namespace qvmime::util
