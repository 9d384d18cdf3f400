/*
 * Converts text between UTF-8 and a character set chosen by name. Both directions check the name
 * first, then try the UTF-16 names, then US-ASCII and UTF-8, and only pass the remaining names on
 * to a converter outside this code. Writing depends on reading: Utf8ToCharset feeds its result
 * back through CharsetToUtf8 before accepting it. Both functions assign *out only on success, so
 * on an error code the caller's string is unchanged. EightBitToUtf8 builds on the reading side and
 * tries one character set after another until one works.
 */
#include "charset_converter.h"

#include <vector>

#include "platform/system_charsets.h"
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"
#include "utf8_text.h"
#include "word_codecs.h"

namespace qvmime::util {
namespace {

constexpr size_t kMaxCharsetNameLength = 64;
// LibraryToUtf8 puts the name inside "=?name?B?...?=", where a "?" would end the name early and a
// "*" would start a language tag.
constexpr std::string_view kTokenSpecials = "()<>@,;:\\\"/[]?=*";

// kNone means the name is not a UTF-16 one. kByMark lets the first two bytes decide when reading;
// when writing it means little-endian without a mark.
enum class Utf16Order { kNone, kLittle, kBig, kByMark };

Utf16Order Utf16OrderOf(std::string_view charset) {
    if (EqualsIgnoringCase(charset, "utf-16le") || EqualsIgnoringCase(charset, "unicode")) return Utf16Order::kLittle;
    if (EqualsIgnoringCase(charset, "utf-16be") || EqualsIgnoringCase(charset, "unicodeFFFE")) return Utf16Order::kBig;
    if (EqualsIgnoringCase(charset, "utf-16") || EqualsIgnoringCase(charset, "ucs-2")) return Utf16Order::kByMark;
    return Utf16Order::kNone;
}

// UTF-16 bytes; without a byte-order mark "utf-16" is read little-endian,
// as Windows writes it. An odd last byte becomes U+FFFD.
std::string Utf16BytesToUtf8(std::string_view bytes, Utf16Order order) {
    size_t start = 0;
    bool little = order != Utf16Order::kBig;
    // Only kByMark consumes a byte-order mark. With a fixed order, a leading FF FE or FE FF is
    // converted like any other unit.
    if (order == Utf16Order::kByMark && bytes.size() >= 2) {
        unsigned char first = static_cast<unsigned char>(bytes[0]);
        unsigned char second = static_cast<unsigned char>(bytes[1]);
        if (first == 0xFF && second == 0xFE) start = 2;
        if (first == 0xFE && second == 0xFF) {
            start = 2;
            little = false;
        }
    }
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        unsigned char a = static_cast<unsigned char>(bytes[i]);
        unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        units.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
    }
    std::string out;
    Utf16ToUtf8(units.data(), units.size(), false, &out);
    // The loop stops before an unpaired byte. Five bytes with a mark have start = 2: one unit is
    // read from bytes 2 and 3, and (5 - 2) % 2 = 1 reports the one left over.
    if ((bytes.size() - start) % 2 != 0) AppendUtf8(kReplacementCharacter, &out);
    return out;
}

// Writes no byte-order mark. For kByMark the bytes come out little-endian, which is also how
// Utf16BytesToUtf8 reads them when there is no mark: "A" becomes 41 00.
std::string Utf8ToUtf16Bytes(std::string_view text, Utf16Order order) {
    std::u16string units = Utf8ToUtf16(text);
    bool little = order != Utf16Order::kBig;
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t unit : units) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        out.push_back(little ? low : high);
        out.push_back(little ? high : low);
    }
    return out;
}

// Bytes without a zero byte through the library: one B word in the
// character set, decoded to UTF-16.
uint32_t LibraryToUtf8(std::string_view bytes, std::string_view charset, std::string* out) {
    // Base64 keeps "?", spaces and 8-bit bytes of the input from breaking the word's syntax: the
    // byte "A" in koi8-r becomes "=?koi8-r?B?QQ==?=". The name goes in as it is, so callers must
    // have passed it through IsCharsetName.
    std::string word = "=?" + std::string(charset) + "?B?" + Base64Encode(bytes) + "?=";
    QVMIME_U32 length = 0;
    // The call with a null buffer only asks for the length. The word itself is well formed by
    // construction, so an invalid parameter is taken to mean that the library does not know the
    // character set.
    if (!QVMIMEDecodeEncodedWords(word.c_str(), nullptr, &length) || length == 0) {
        QVMIME_U32 code = QVMIMEGetLastError();
        return code == QVMIME_ERROR_INVALID_PARAMETER ? MIMEUTIL_E_UNKNOWN_CHARSET : code;
    }
    std::vector<QVMIME_WCHAR> units(length, 0);
    if (!QVMIMEDecodeEncodedWords(word.c_str(), units.data(), &length)) return QVMIMEGetLastError();
    std::u16string text;
    text.reserve(units.size());
    for (QVMIME_WCHAR unit : units) {
        // The buffer is zero-filled and may end in a terminator, so copying stops at the first
        // zero unit. That is why the caller has to split its input at zero bytes.
        if (unit == 0) break;
        text.push_back(static_cast<char16_t>(unit));
    }
    Utf16ToUtf8(text.data(), text.size(), false, out);
    return 0;
}

}  // namespace

bool IsCharsetName(std::string_view charset) {
    if (charset.empty() || charset.size() > kMaxCharsetNameLength) return false;
    for (char c : charset) {
        // Bytes from 0x80 up are refused whether char is signed or not: as negative values they
        // are <= 0x20, as positive ones >= 0x7F.
        if (c <= 0x20 || c >= 0x7F || kTokenSpecials.find(c) != std::string_view::npos) return false;
    }
    return true;
}

bool IsAsciiName(std::string_view charset) {
    return EqualsIgnoringCase(charset, "us-ascii") || EqualsIgnoringCase(charset, "ascii");
}

bool IsUtf8Compatible(std::string_view charset) {
    return EqualsIgnoringCase(charset, "utf-8") || EqualsIgnoringCase(charset, "utf8") || IsAsciiName(charset);
}

uint32_t CharsetToUtf8(std::string_view bytes, std::string_view charset, std::string* out) {
    if (!IsCharsetName(charset)) return MIMEUTIL_E_UNKNOWN_CHARSET;
    Utf16Order order = Utf16OrderOf(charset);
    if (order != Utf16Order::kNone) {
        *out = Utf16BytesToUtf8(bytes, order);
        return 0;
    }
    // This test must come before IsUtf8Compatible, which accepts the US-ASCII names too and would
    // let well-formed UTF-8 through as ASCII.
    if (IsAsciiName(charset)) {
        // 8-bit bytes have no meaning in US-ASCII.
        std::string plain;
        for (char c : bytes) AppendUtf8(static_cast<unsigned char>(c) < 0x80 ? c : kReplacementCharacter, &plain);
        *out = std::move(plain);
        return 0;
    }
    if (IsUtf8Compatible(charset)) {
        *out = Utf8WithReplacements(bytes);
        return 0;
    }
    // With no bytes the loop below would not call the library at all, and a made-up name would be
    // reported as success. Converting one space tests the name.
    if (bytes.empty()) {
        // The character set must still be known.
        std::string probe;
        uint32_t code = LibraryToUtf8(" ", charset, &probe);
        if (code == 0) out->clear();
        return code;
    }
    // The library reads a word up to its first zero byte: the pieces
    // between zero bytes go one by one.
    std::string text;
    size_t start = 0;
    // For "a\0b" the first pass adds "a" and a zero and moves start to 2; the second finds no
    // zero, adds "b" and sets start to 4, past the size of 3. The <= allows one extra pass when
    // the input ends in a zero byte, and that pass adds nothing.
    while (start <= bytes.size()) {
        size_t zero = bytes.find('\0', start);
        if (zero == std::string_view::npos) zero = bytes.size();
        if (zero > start) {
            std::string piece;
            uint32_t code = LibraryToUtf8(bytes.substr(start, zero - start), charset, &piece);
            if (code != 0) return code;
            text += piece;
        }
        if (zero < bytes.size()) text.push_back('\0');
        start = zero + 1;
    }
    *out = std::move(text);
    return 0;
}

uint32_t Utf8ToCharset(std::string_view text, std::string_view charset, std::string* out) {
    if (!IsCharsetName(charset)) return MIMEUTIL_E_UNKNOWN_CHARSET;
    Utf16Order order = Utf16OrderOf(charset);
    if (order != Utf16Order::kNone) {
        *out = Utf8ToUtf16Bytes(text, order);
        return 0;
    }
    if (IsUtf8Compatible(charset)) {
        // UTF-8 text can be copied unchanged, but for US-ASCII a single byte of 0x80 or more means
        // a character outside the set.
        if (IsAsciiName(charset)) {
            for (char c : text) {
                if (static_cast<unsigned char>(c) >= 0x80) return MIMEUTIL_E_NOT_REPRESENTABLE;
            }
        }
        *out = std::string(text);
        return 0;
    }
    std::string bytes;
    uint32_t code = platform::Utf8ToSystemCharset(text, std::string(charset), &bytes);
    if (code != 0) return code;
    // A converter may put a stand-in for a character it cannot write: the
    // library must read the bytes back as the same text.
    std::string back;
    code = CharsetToUtf8(bytes, charset, &back);
    if (code != 0) return code;
    // If "€" were written as "?" in a set without it, reading back would give "?", which differs
    // from the text, and the conversion is refused instead of losing the character.
    if (back != text) return MIMEUTIL_E_NOT_REPRESENTABLE;
    *out = std::move(bytes);
    return 0;
}

std::string EightBitToUtf8(std::string_view bytes, std::string_view fallbackCharset) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // A UTF-8 or US-ASCII fallback is skipped because CharsetToUtf8 succeeds for these with any
    // bytes: the invalid ones would turn into U+FFFD and windows-1252 would not get its turn.
    if (!fallbackCharset.empty() && !IsUtf8Compatible(fallbackCharset) &&
        CharsetToUtf8(bytes, fallbackCharset, &out) == 0) {
        return out;
    }
    if (CharsetToUtf8(bytes, "windows-1252", &out) == 0) return out;
    out.clear();
    // The last resort cannot fail: each byte becomes the code point of the same number, so 0xE9
    // gives U+00E9.
    for (char c : bytes) AppendUtf8(static_cast<unsigned char>(c), &out);
    return out;
}

}  // namespace qvmime::util
