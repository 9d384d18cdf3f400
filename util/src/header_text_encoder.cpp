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

// Writes items with one space, or a fold, between them, so that lines stay
// within kFoldLength where items allow.
class FoldedValue {
public:
    explicit FoldedValue(size_t usedOnFirstLine) : lineLength_(usedOnFirstLine) {}

    void Append(std::string_view item) {
        if (!empty_) {
            // Never fold before an empty item: the line would hold white
            // space only.
            if (!item.empty() && lineLength_ + 1 + item.size() > kFoldLength) {
                text_ += "\r\n ";
                lineLength_ = 1;
            } else {
                text_ += ' ';
                ++lineLength_;
            }
        }
        text_ += item;
        lineLength_ += item.size();
        empty_ = false;
    }

    // What is left of the current line for an item that follows.
    size_t Room() const {
        size_t used = lineLength_ + (empty_ ? 0 : 1);
        return used < kFoldLength ? kFoldLength - used : 0;
    }

    std::string Take() { return std::move(text_); }

private:
    std::string text_;
    size_t lineLength_;
    bool empty_ = true;
};

uint32_t AppendWords(std::string_view text, const std::string& charset, WordEncoding encoding, FoldedValue* value) {
    std::vector<std::string> words;
    uint32_t code = EncodeWords(text, charset, encoding, &words, value->Room());
    for (const std::string& word : words) value->Append(word);
    return code;
}

bool HasControl(std::string_view text) {
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// The places of the commas that separate addresses: outside quotes and
// angle brackets.
std::vector<std::string_view> SplitAddresses(std::string_view text) {
    std::vector<std::string_view> addresses;
    bool quoted = false;
    bool angle = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            angle = true;
        } else if (!quoted && c == '>') {
            angle = false;
        } else if (!quoted && !angle && c == ',') {
            addresses.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    addresses.push_back(text.substr(start));
    return addresses;
}

// A display name without its quotes and their escapes.
std::string Unquoted(std::string_view display) {
    if (display.size() < 2 || display.front() != '"' || display.back() != '"') return std::string(display);
    std::string text;
    for (size_t i = 1; i + 1 < display.size(); ++i) {
        if (display[i] == '\\' && i + 2 < display.size()) ++i;
        text.push_back(display[i]);
    }
    return text;
}

}  // namespace

bool IsAddressField(std::string_view field) {
    static constexpr std::string_view kFields[] = {"from", "to", "cc", "bcc", "reply-to", "sender",
                                                   "resent-from", "resent-to", "resent-cc", "resent-bcc",
                                                   "resent-sender", "disposition-notification-to"};
    for (std::string_view name : kFields) {
        if (EqualsIgnoringCase(TrimSpace(field), name)) return true;
    }
    return false;
}

uint32_t EncodeAddressList(std::string_view text, size_t usedOnFirstLine, std::string* out) {
    if (!IsValidUtf8(text)) return MIMEUTIL_E_INVALID_TEXT;
    if (HasControl(text)) return EncodeHeaderText(text, "utf-8", WordEncoding::kShorter, usedOnFirstLine, out);
    FoldedValue value(usedOnFirstLine);
    std::vector<std::string_view> addresses = SplitAddresses(text);
    for (size_t i = 0; i < addresses.size(); ++i) {
        std::string_view address = TrimSpace(addresses[i]);
        std::string separator = i + 1 < addresses.size() ? "," : "";
        size_t open = address.rfind('<');
        std::string_view display = open == std::string_view::npos ? std::string_view() : TrimSpace(address.substr(0, open));
        bool plain = IsPrintableAscii(display) && display.find("=?") == std::string_view::npos;
        if (display.empty() || plain) {
            std::vector<std::string_view> tokens = SplitAtSpaces(address);
            for (size_t k = 0; k < tokens.size(); ++k) {
                if (k + 1 == tokens.size()) {
                    value.Append(std::string(tokens[k]) + separator);
                } else if (!tokens[k].empty()) {
                    value.Append(tokens[k]);
                }
            }
            continue;
        }
        uint32_t code = AppendWords(Unquoted(display), "utf-8", WordEncoding::kShorter, &value);
        if (code != 0) return code;
        value.Append(std::string(address.substr(open)) + separator);
    }
    *out = value.Take();
    return 0;
}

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
    FoldedValue value(usedOnFirstLine);
    std::vector<std::string_view> tokens = SplitAtSpaces(text);
    for (size_t i = 0; i < tokens.size();) {
        if (tokens[i].empty() || StaysPlain(tokens[i])) {
            value.Append(tokens[i++]);
            continue;
        }
        size_t runEnd = i + 1;
        while (runEnd < tokens.size() && !tokens[runEnd].empty() && !StaysPlain(tokens[runEnd])) ++runEnd;
        size_t begin = static_cast<size_t>(tokens[i].data() - text.data());
        size_t end = static_cast<size_t>(tokens[runEnd - 1].data() - text.data()) + tokens[runEnd - 1].size();
        // The first word fills what is left of the current line.
        uint32_t code = AppendWords(text.substr(begin, end - begin), charset, encoding, &value);
        if (code != 0) return code;
        i = runEnd;
    }
    *out = value.Take();
    return 0;
}

}  // namespace qvmime::util
