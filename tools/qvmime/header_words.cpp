#include "header_words.h"

#include <algorithm>
#include <map>

#include "os_services.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

// RFC 2047 allows an encoded word at most this many characters.
constexpr size_t kMaxEncodedWordLength = 75;
// "=?", "?X?" and "?=" around the character set and the encoded text.
constexpr size_t kEncodedWordFrame = 7;
// Lines of a new header are folded before they grow past this length.
constexpr size_t kFoldLength = 76;
// Room left on the first line for the field name ("Subject: ").
constexpr size_t kFieldNameAllowance = 10;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Word {
    size_t begin;
    size_t end;  // one past the closing "?="
    std::string charset;
    char encoding;
    std::string payload;
};

// Recognises "=?charset?X?text?=" at position begin (which holds "=?").
bool ParseWord(std::string_view text, size_t begin, Word* word) {
    size_t charsetEnd = text.find('?', begin + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == begin + 2) return false;
    if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?') return false;
    char encoding = text[charsetEnd + 1];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q') return false;
    size_t payloadBegin = charsetEnd + 3;
    size_t close = text.find("?=", payloadBegin);
    if (close == std::string_view::npos) return false;
    std::string_view charset = text.substr(begin + 2, charsetEnd - begin - 2);
    std::string_view payload = text.substr(payloadBegin, close - payloadBegin);
    auto hasSpace = [](std::string_view part) { return std::any_of(part.begin(), part.end(), IsWhiteSpace); };
    if (hasSpace(charset) || hasSpace(payload)) return false;
    word->begin = begin;
    word->end = close + 2;
    // RFC 2231 lets a language follow the character set after "*".
    word->charset = std::string(charset.substr(0, charset.find('*')));
    word->encoding = static_cast<char>(encoding & ~0x20);
    word->payload = std::string(payload);
    return true;
}

// The library's decoding of one word, as UTF-8; false when it gives nothing.
bool LibraryDecode(const std::string& word, std::string* out) {
    QVMIME_U32 length = 0;
    if (!QVMIMEDecodeEncodedWords(word.c_str(), nullptr, &length) || length == 0) return false;
    std::vector<QVMIME_WCHAR> units(length, 0);
    if (!QVMIMEDecodeEncodedWords(word.c_str(), units.data(), &length)) return false;
    size_t count = 0;
    while (count < units.size() && units[count] != 0) ++count;
    static_assert(sizeof(QVMIME_WCHAR) == sizeof(uint16_t), "UTF-16 code units");
    *out = Utf16ToUtf8(reinterpret_cast<const uint16_t*>(units.data()), count);
    return true;
}

bool DecodeWord(const Word& word, std::string* out) {
    std::string payload = word.payload;
    if (word.encoding == 'Q') {
        // In header words "_" stands for a space; the library reads the text
        // as body quoted-printable, where it would stay "_".
        std::string spaced;
        for (char c : payload) {
            if (c == '_') {
                spaced += "=20";
            } else {
                spaced.push_back(c);
            }
        }
        payload = spaced;
    }
    return LibraryDecode("=?" + word.charset + "?" + word.encoding + "?" + payload + "?=", out);
}

bool IsUtf8Name(const std::string& charset) {
    std::string lower = AsciiLower(charset);
    return lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii";
}

// Windows code pages whose names the library knows, for finding a named
// character set's code page through QVMIMEConvertCharsetToString.
const uint32_t kKnownCodePages[] = {
    65001, 20127, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605,
    1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,  874,   932,   936,   949,
    950,   20866, 21866, 50220, 51932, 51949, 52936, 54936, 65000, 1200,  1201,  437,   850,
};

uint32_t CodePageOfCharset(const std::string& charset) {
    for (uint32_t codePage : kKnownCodePages) {
        char name[64] = {0};
        QVMIME_U32 length = sizeof name;
        if (QVMIMEConvertCharsetToString(codePage, name, &length) && EqualsIgnoringCase(name, charset)) {
            return codePage;
        }
    }
    return 0;
}

bool ConvertText(const std::string& utf8, const std::string& charset, std::string* out) {
    std::string lower = AsciiLower(charset);
    if (lower == "us-ascii" || lower == "ascii") {
        if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            return false;
        }
        *out = utf8;
        return true;
    }
    if (lower == "utf-8" || lower == "utf8") {
        *out = utf8;
        return true;
    }
    static std::map<std::string, uint32_t> codePages;
    auto found = codePages.find(lower);
    if (found == codePages.end()) found = codePages.emplace(lower, CodePageOfCharset(charset)).first;
    return ConvertFromUtf8(utf8, charset, found->second, out);
}

// Characters of a Q word that need no escape in any header position.
bool IsPlainInQ(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
           c == '*' || c == '+' || c == '-' || c == '/';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The library writes Q text by the body rules (spaces and "?" as they are,
// soft line breaks); header words need "_" for spaces and escapes for the rest.
std::string HeaderQFromBodyQ(std::string_view body) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        if (c == '=' && i + 1 < body.size() && body[i + 1] == '\r') {
            i += (i + 2 < body.size() && body[i + 2] == '\n') ? 2 : 1;  // soft line break
        } else if (c == '=' && i + 2 < body.size() && IsHexDigit(body[i + 1]) && IsHexDigit(body[i + 2])) {
            out.append(body.substr(i, 3));
            i += 2;
        } else if (c == ' ') {
            out.push_back('_');
        } else if (IsPlainInQ(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('=');
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0x0F]);
        }
    }
    return out;
}

size_t EstimatedEncodedLength(std::string_view bytes, bool useQ) {
    if (!useQ) return (bytes.size() + 2) / 3 * 4;
    size_t length = 0;
    for (char c : bytes) length += (IsPlainInQ(static_cast<unsigned char>(c)) || c == ' ') ? 1 : 3;
    return length;
}

bool CallEncoder(const std::string& bytes, const std::string& charset, QVMIME_U32 encoding, std::string* out) {
    QVMIME_U32 length = 0;
    if (!QVMIMEEncodeEncodedWord(bytes.c_str(), charset.c_str(), encoding, nullptr, &length)) return false;
    std::vector<char> buffer(length + 1u, '\0');
    if (!QVMIMEEncodeEncodedWord(bytes.c_str(), charset.c_str(), encoding, buffer.data(), &length)) return false;
    *out = buffer.data();
    return true;
}

// Whether the library writes Q words by the body rules (a space stays a
// space, "_" is itself) rather than the header rules; asked once.
bool LibraryWritesBodyQ() {
    static const bool bodyRules = [] {
        std::string probe;
        return CallEncoder("a b", "us-ascii", QVMIME_ENCODING_Q, &probe) && probe.find(' ') != std::string::npos;
    }();
    return bodyRules;
}

bool LibraryEncode(const std::string& bytes, const std::string& charset, bool useQ, std::string* out) {
    std::string word;
    if (!CallEncoder(bytes, charset, useQ ? QVMIME_ENCODING_Q : QVMIME_ENCODING_B, &word)) return false;
    if (useQ && LibraryWritesBodyQ()) {
        std::string prefix = "=?" + charset + "?Q?";
        if (word.size() < prefix.size() + 2 || word.compare(0, prefix.size(), prefix) != 0) return false;
        std::string_view body = std::string_view(word).substr(prefix.size(), word.size() - prefix.size() - 2);
        word = prefix + HeaderQFromBodyQ(body) + "?=";
    }
    *out = word;
    return true;
}

}  // namespace

std::string DecodeHeaderText(std::string_view text) {
    struct Piece {
        std::string text;
        bool isWord;
    };
    std::vector<Piece> pieces;
    size_t position = 0;
    while (position < text.size()) {
        size_t start = text.find("=?", position);
        Word word;
        while (start != std::string_view::npos && !ParseWord(text, start, &word)) {
            start = text.find("=?", start + 1);
        }
        if (start == std::string_view::npos) {
            pieces.push_back({BytesToUtf8(text.substr(position)), false});
            break;
        }
        if (start > position) pieces.push_back({BytesToUtf8(text.substr(position, start - position)), false});
        std::string decoded;
        if (DecodeWord(word, &decoded)) {
            pieces.push_back({decoded, true});
        } else {
            pieces.push_back({BytesToUtf8(text.substr(start, word.end - start)), false});
        }
        position = word.end;
    }
    std::string result;
    for (size_t i = 0; i < pieces.size(); ++i) {
        bool between = !pieces[i].isWord && i > 0 && i + 1 < pieces.size() && pieces[i - 1].isWord &&
                       pieces[i + 1].isWord;
        if (between && std::all_of(pieces[i].text.begin(), pieces[i].text.end(), IsWhiteSpace)) continue;
        result += pieces[i].text;
    }
    return result;
}

std::string CharsetBytesToUtf8(const std::string& bytes, const std::string& charset) {
    if (bytes.empty()) return std::string();
    if (charset.empty() || IsUtf8Name(charset)) return BytesToUtf8(bytes);
    std::string word;
    std::string decoded;
    if (LibraryEncode(bytes, charset, false, &word) && LibraryDecode(word, &decoded)) return decoded;
    return BytesToUtf8(bytes);
}

std::string DecodedParameter(const std::vector<Parameter>& parameters, std::string_view name) {
    const Parameter* plain = nullptr;
    for (const Parameter& parameter : parameters) {
        if (!EqualsIgnoringCase(parameter.name, name)) continue;
        if (!parameter.charset.empty() || !parameter.language.empty()) {
            return CharsetBytesToUtf8(PercentDecode(parameter.value), parameter.charset);
        }
        if (plain == nullptr) plain = &parameter;
    }

    // Numbered sections: "name*0", "name*1", ... (the library keeps the
    // number in the name and takes away only a final "*").
    std::map<unsigned long, const Parameter*> sections;
    for (const Parameter& parameter : parameters) {
        if (parameter.name.size() < name.size() + 2 || parameter.name[name.size()] != '*') continue;
        if (!EqualsIgnoringCase(std::string_view(parameter.name).substr(0, name.size()), name)) continue;
        std::string number = parameter.name.substr(name.size() + 1);
        if (number.empty() || number.size() > 4 ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        sections.emplace(std::stoul(number), &parameter);
    }
    if (!sections.empty() && sections.begin()->first == 0) {
        const Parameter& first = *sections.begin()->second;
        bool extended = !first.charset.empty() || !first.language.empty();
        std::string joined;
        unsigned long expected = 0;
        for (const auto& [number, section] : sections) {
            if (number != expected++) break;  // a gap ends the value
            joined += extended ? PercentDecode(section->value) : section->value;
        }
        return extended ? CharsetBytesToUtf8(joined, first.charset) : DecodeHeaderText(joined);
    }
    return plain != nullptr ? DecodeHeaderText(plain->value) : std::string();
}

std::string NameOfPart(QVMIME_HANDLE entity) {
    const struct {
        const char* field;
        const char* parameter;
    } kSources[] = {{"Content-Disposition", "filename"}, {"Content-Type", "name"}};
    for (const auto& source : kSources) {
        std::optional<uint32_t> index = FindFieldIndex(entity, source.field);
        if (!index) continue;
        std::string name = DecodedParameter(ReadParameters(entity, *index), source.parameter);
        if (!name.empty()) return name;
    }
    return std::string();
}

bool IsPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool EncodeHeaderWords(std::string_view text, const std::string& charset, bool useQ, std::string* out) {
    size_t room = kMaxEncodedWordLength > kEncodedWordFrame + charset.size()
                      ? kMaxEncodedWordLength - kEncodedWordFrame - charset.size()
                      : 0;
    std::vector<std::string> chunks;
    std::string chunk;
    std::string chunkBytes;
    size_t position = 0;
    while (position < text.size()) {
        size_t start = position;
        NextCodePoint(text, &position);
        std::string candidate = chunk + std::string(text.substr(start, position - start));
        std::string candidateBytes;
        if (!ConvertText(candidate, charset, &candidateBytes)) return false;
        if (!chunk.empty() && EstimatedEncodedLength(candidateBytes, useQ) > room) {
            chunks.push_back(chunkBytes);
            candidate = std::string(text.substr(start, position - start));
            if (!ConvertText(candidate, charset, &candidateBytes)) return false;
        }
        chunk = candidate;
        chunkBytes = candidateBytes;
    }
    if (!chunk.empty()) chunks.push_back(chunkBytes);

    std::string words;
    for (const std::string& bytes : chunks) {
        std::string word;
        if (!LibraryEncode(bytes, charset, useQ, &word)) return false;
        if (!words.empty()) words += ' ';
        words += word;
    }
    // A character without a form in the character set would come back
    // changed: refuse rather than write a different text.
    if (DecodeHeaderText(words) != text) return false;
    *out = words;
    return true;
}

std::string HeaderTextForMessage(std::string_view text, bool isAddress) {
    // Plain text that holds "=?" would read back as an encoded word.
    bool readsBackAsIs = IsPrintableAscii(text) && text.find("=?") == std::string_view::npos;
    if (readsBackAsIs) return std::string(text);
    std::string_view display = text;
    std::string_view address;
    if (isAddress) {
        size_t open = text.rfind('<');
        if (open == std::string_view::npos) {
            // A bare address (internationalised mailbox) is not a phrase.
            if (text.find('@') != std::string_view::npos) return std::string(text);
        } else {
            display = TrimSpace(text.substr(0, open));
            address = text.substr(open);
            if (display.size() >= 2 && display.front() == '"' && display.back() == '"') {
                display = display.substr(1, display.size() - 2);
            }
            if (IsPrintableAscii(display) && display.find("=?") == std::string_view::npos) {
                return std::string(text);
            }
        }
    }
    std::string words;
    if (!EncodeHeaderWords(display, "utf-8", false, &words)) return std::string(text);
    // Fold between words so that no line grows long; the space after each
    // line break keeps the words apart for every reader.
    std::string folded;
    size_t lineLength = kFieldNameAllowance;
    size_t wordStart = 0;
    while (wordStart < words.size()) {
        size_t wordEnd = words.find(' ', wordStart);
        if (wordEnd == std::string::npos) wordEnd = words.size();
        std::string_view word = std::string_view(words).substr(wordStart, wordEnd - wordStart);
        if (!folded.empty()) {
            if (lineLength + 1 + word.size() > kFoldLength) {
                folded += "\r\n ";
                lineLength = 1;
            } else {
                folded += ' ';
                ++lineLength;
            }
        }
        folded += word;
        lineLength += word.size();
        wordStart = wordEnd + 1;
    }
    if (!address.empty()) folded.append(" ").append(address);
    return folded;
}

}  // namespace qvmime::tool
