/*
 * Turns bytes into header-safe ASCII and back in three forms: base64, Q and percent escapes. Each
 * encoder is a single pass over the bytes, and the Q and percent encoders share one escape writer
 * just as their decoders share one escape reader. The decoders have no error result: they skip or
 * keep what they cannot read. No state is held between calls, so the functions can be used in any
 * order.
 */
#include "word_codecs.h"

#include <cstdint>

namespace qvmime::util {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Writes upper-case digits, high half first: byte E9 with prefix "=" gives "=E9". HexValue also
// accepts lower case, so the decoders take escapes from other writers.
void AppendEscape(char prefix, unsigned char byte, std::string* out) {
    out->push_back(prefix);
    out->push_back(kHexDigits[byte >> 4]);
    out->push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                         static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kBase64Alphabet[group >> 18]);
        out.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
        out.push_back(kBase64Alphabet[(group >> 6) & 0x3F]);
        out.push_back(kBase64Alphabet[group & 0x3F]);
    }
    size_t rest = bytes.size() - i;
    // One or two bytes are left over. The missing low bits stay zero and "=" fills the group: "Ma"
    // is 4D 61, the group is 4D6100, its first three sextets are 19, 22 and 4, and the output is
    // "TWE=".
    if (rest > 0) {
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kBase64Alphabet[group >> 18]);
        out.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
        out.push_back(rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        int value = Base64Value(c);
        if (value < 0) continue;
        group = (group << 6) | static_cast<uint32_t>(value);
        bits += 6;
        // At most 6 bits wait between characters, so bits peaks at 12 and older bits shifted out
        // of group no longer matter. For "TWE", the second character yields "M" with 4 bits left,
        // the third yields "a", and the last 2 bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((group >> bits) & 0xFF));
        }
    }
    return out;
}

// "=", "_" and "?" are left out because they have a meaning inside an encoded word; QEncode writes
// a real underscore as "=5F", so QDecode does not turn it into a space.
bool IsPlainInQ(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
           c == '+' || c == '-' || c == '/';
}

std::string QEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            out.push_back('_');
        } else if (IsPlainInQ(byte)) {
            out.push_back(c);
        } else {
            AppendEscape('=', byte, &out);
        }
    }
    return out;
}

// Must follow the same three cases as QEncode, so that a length can be known without building the
// text: the bytes 61 20 C3 A9 give 1 + 1 + 3 + 3 = 8.
size_t QEncodedLength(std::string_view bytes) {
    size_t length = 0;
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        length += byte == ' ' || IsPlainInQ(byte) ? 1 : 3;
    }
    return length;
}

namespace {

// Decodes every well-formed escape of the prefix and two hexadecimal digits;
// with underscoreIsSpace every other "_" becomes SPACE.
std::string DecodeEscapes(std::string_view text, char prefix, bool underscoreIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (underscoreIsSpace && text[i] == '_') {
            out.push_back(' ');
        } else if (text[i] == prefix && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            // Steps over the two digits, and the loop steps over the prefix. Decoded bytes are not
            // scanned again, so "%2541" becomes "%41" and not "A".
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

std::string QDecode(std::string_view text) { return DecodeEscapes(text, '=', true); }

std::string PercentDecode(std::string_view text) { return DecodeEscapes(text, '%', false); }

std::string PercentEncode(std::string_view bytes) {
    // "%" is absent, so it is written as "%25" and PercentDecode restores it. The apostrophe is
    // absent too, since it separates charset, language and text in an extended value.
    static constexpr std::string_view kPlain = "!#$&+.^_`{|}~";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                     kPlain.find(c) != std::string_view::npos;
        if (plain) {
            out.push_back(c);
        } else {
            AppendEscape('%', byte, &out);
        }
    }
    return out;
}

}  // namespace qvmime::util
