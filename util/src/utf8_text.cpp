/*
 * Strict UTF-8 decoding, conversion to and from UTF-16, and small ASCII helpers that do not depend
 * on the locale. NextCodePoint is the one decoder: validation, replacement and the way to UTF-16
 * all loop over it until the position reaches the end of the text. It reports malformed input as
 * -1, which the validator turns into false and the converters into U+FFFD.
 */
#include "utf8_text.h"

#include "qvcommon/utf16_to_utf8.h"

namespace qvmime::util {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool IsScalarValue(int32_t codePoint) {
    return codePoint >= 0 && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

}  // namespace

// *position must be below text.size(). A malformed sequence moves it by one byte only, so decoding
// resumes at the very next byte: a text ending in E2 82 gives -1 twice. For E2 82 AC the value
// grows from 0x2 to 0x82 to 0x20AC and the position moves by 3.
int32_t NextCodePoint(std::string_view text, size_t* position) {
    size_t i = *position;
    unsigned char lead = static_cast<unsigned char>(text[i]);
    *position = i + 1;
    if (lead < 0x80) return lead;
    size_t length;
    int32_t codePoint;
    int32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return -1;
    }
    if (i + length > text.size()) return -1;
    for (size_t k = 1; k < length; ++k) {
        unsigned char byte = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(byte)) return -1;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach. Surrogates and values above 0x10FFFF are refused as well.
    if (codePoint < minimum || !IsScalarValue(codePoint)) return -1;
    *position = i + length;
    return codePoint;
}

void AppendUtf8(int32_t codePoint, std::string* out) {
    qvcommon::AppendUtf8(IsScalarValue(codePoint) ? static_cast<uint32_t>(codePoint) : qvcommon::kReplacementCharacter,
                         *out);
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (NextCodePoint(text, &i) < 0) return false;
    }
    return true;
}

std::string Utf8WithReplacements(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t i = 0;
    while (i < bytes.size()) AppendUtf8(NextCodePoint(bytes, &i), &out);
    return out;
}

// In strict mode an unpaired surrogate ends the conversion with false and leaves *out unchanged,
// since the text is built aside.
bool Utf16ToUtf8(const char16_t* units, size_t count, bool strict, std::string* out) {
    std::string text;
    text.reserve(count);
    size_t i = 0;
    while (i < count) {
        const int32_t codePoint = qvcommon::NextUtf16CodePoint(units, count, &i);
        if (codePoint == qvcommon::kUnpairedSurrogate && strict) return false;
        AppendUtf8(codePoint, &text);  // an unpaired surrogate as U+FFFD
    }
    *out = std::move(text);
    return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a byte yields at most one unit, and a four-byte sequence yields two.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        int32_t codePoint = NextCodePoint(text, &i);
        if (codePoint < 0) codePoint = kReplacementCharacter;
        if (codePoint >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            codePoint -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(codePoint));
        }
    }
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only A to Z are folded; bytes of 0x80 and above must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The result points into the caller's text and must not outlive it.
std::string_view TrimSpace(std::string_view text) {
    const std::string_view kSpace = " \t\r\n";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return std::string_view();
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

bool IsPrintableAscii(std::string_view text) {
    for (char c : text) {
        // Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above
        // 0x7E). An empty text passes.
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace qvmime::util
