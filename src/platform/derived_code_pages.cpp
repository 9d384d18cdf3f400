#include "platform/derived_code_pages.h"

#include <cstring>
#include <new>
#include <string>

#include "base/result_codes.h"

namespace qvmime::platform {
namespace {

using WideText = std::basic_string<WideChar>;

constexpr uint32_t kShiftJis = 932;
constexpr uint32_t kGbk = 936;
constexpr uint32_t kUnifiedHangul = 949;
constexpr uint32_t kHebrew = 28598;

constexpr uint32_t kGb18030 = 54936;
constexpr uint32_t kJapaneseAutoDetect = 50932;
constexpr uint32_t kKoreanAutoDetect = 50949;
constexpr uint32_t kUtf16Le = 1200;
constexpr uint32_t kUtf16Be = 1201;

constexpr DerivedCodePage kDerived[] = {
    {50220, kShiftJis, true},       // ISO-2022-JP
    {50221, kShiftJis, true},       // ISO-2022-JP with half-width katakana by escape
    {50222, kShiftJis, true},       // ISO-2022-JP with half-width katakana by SO/SI
    {51932, kShiftJis, true},       // EUC-JP
    {50225, kUnifiedHangul, true},  // ISO-2022-KR
    {51949, kUnifiedHangul, true},  // EUC-KR, whose pairs 949 holds unchanged
    {51936, kGbk, true},            // EUC-CN (GB2312), likewise in 936
    {52936, kGbk, true},            // HZ
    {38598, kHebrew, true},         // ISO-8859-8 in logical order: the same bytes
    {kGb18030, kGbk, false},        // GB18030: its one- and two-byte forms are GBK's
    {kJapaneseAutoDetect, kShiftJis, true},  // whichever of ISO-2022-JP, EUC-JP, Shift_JIS the text is
    {kKoreanAutoDetect, kUnifiedHangul, true},  // ISO-2022-KR or unified Hangul
    {kUtf16Le, 0, true},            // UTF-16 as bytes, which the system converts only by
    {kUtf16Be, 0, true},            // its character-set service
};

constexpr char kEscape = 0x1B;
constexpr char kShiftOut = 0x0E;
constexpr char kShiftIn = 0x0F;
constexpr WideChar kReplacement = 0xFFFD;

bool IsSevenBitGraphic(unsigned char c) { return c >= 0x21 && c <= 0x7E; }
bool IsHighGraphic(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

// Collects the rewritten bytes and the text they convert to. A byte
// sequence that the form does not allow ends the pending run, which goes
// through the base code page, and stands as one U+FFFD.
class Rewriter {
public:
    Rewriter(uint32_t base, WideText& out) : base_(base), out_(out) {}
    void Byte(unsigned char c) { pending_.push_back(static_cast<char>(c)); }
    void Pair(unsigned char lead, unsigned char trail) {
        Byte(lead);
        Byte(trail);
    }
    // A JIS X 0208 row and cell (0x21-0x7E each) as the Shift_JIS pair of
    // the same character.
    void JisPair(unsigned char row, unsigned char cell) {
        unsigned lead = ((row - 0x21u) >> 1) + 0x81u;
        if (lead > 0x9F) lead += 0x40;
        unsigned trail = 0;
        if ((row & 1) != 0) {
            trail = cell + 0x1Fu;
            if (trail >= 0x7F) ++trail;
        } else {
            trail = cell + 0x7Eu;
        }
        Pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
    }
    void Invalid() {
        Flush();
        out_.push_back(kReplacement);
    }
    // A UTF-16 unit as it is.
    void Unit(WideChar unit) {
        Flush();
        out_.push_back(unit);
    }
    // A character beyond the 16-bit range, as its surrogate pair.
    void Supplementary(uint32_t codePoint) {
        Flush();
        codePoint -= 0x10000;
        out_.push_back(static_cast<WideChar>(0xD800 + (codePoint >> 10)));
        out_.push_back(static_cast<WideChar>(0xDC00 + (codePoint & 0x3FF)));
    }
    void Flush() {
        if (pending_.empty()) return;
        const int length = static_cast<int>(pending_.size());
        int units = 0;
        if (MultiByteToWide(base_, pending_.data(), length, nullptr, 0, &units) == 0) {
            const size_t at = out_.size();
            out_.resize(at + static_cast<size_t>(units));
            int written = 0;
            if (MultiByteToWide(base_, pending_.data(), length, out_.data() + at, units, &written) != 0) written = 0;
            out_.resize(at + static_cast<size_t>(written));
        }
        pending_.clear();
    }

private:
    uint32_t base_;
    WideText& out_;
    std::string pending_;
};

// Whether text at i starts with the escape sequence (after the ESC byte).
bool EscapeIs(const unsigned char* s, size_t n, size_t i, const char* tail) {
    const size_t length = std::strlen(tail);
    return i + 1 + length <= n && std::memcmp(s + i + 1, tail, length) == 0;
}

// ISO-2022-JP in all three forms: ASCII and JIS-Roman, JIS X 0208 (1978 and
// 1983 designations), half-width katakana by ESC ( I or between SO and SI.
// Double-byte sets that the Japanese code page does not hold (JIS X 0212,
// and the Chinese and Korean sets of the wider forms) give U+FFFD per pair.
void RewriteJis(const unsigned char* s, size_t n, Rewriter& out) {
    enum class Set { kAscii, kJis0208, kKatakana, kForeign };
    Set set = Set::kAscii;
    bool shifted = false;
    struct Designation {
        const char* tail;
        Set set;
    };
    static const Designation kDesignations[] = {
        {"(B", Set::kAscii},   {"(J", Set::kAscii},     {"(H", Set::kAscii},     {"(I", Set::kKatakana},
        {"$@", Set::kJis0208}, {"$B", Set::kJis0208},   {"$(B", Set::kJis0208},  {"$(@", Set::kJis0208},
        {"$A", Set::kForeign}, {"$(C", Set::kForeign},  {"$(D", Set::kForeign},  {"$(Q", Set::kForeign},
    };
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c == static_cast<unsigned char>(kEscape)) {
            if (EscapeIs(s, n, i, "&@")) {  // announces the 1990 revision: nothing to change
                i += 3;
                continue;
            }
            bool known = false;
            for (const Designation& d : kDesignations) {
                if (EscapeIs(s, n, i, d.tail)) {
                    set = d.set;
                    i += 1 + std::strlen(d.tail);
                    known = true;
                    break;
                }
            }
            if (!known) {
                out.Invalid();
                ++i;
            }
            continue;
        }
        if (c == static_cast<unsigned char>(kShiftOut) || c == static_cast<unsigned char>(kShiftIn)) {
            shifted = c == static_cast<unsigned char>(kShiftOut);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // Eight-bit bytes: half-width katakana as some senders write it.
            if (c >= 0xA1 && c <= 0xDF) {
                out.Byte(c);
            } else {
                out.Invalid();
            }
            ++i;
            continue;
        }
        if (!IsSevenBitGraphic(c) || (set == Set::kAscii && !shifted)) {
            out.Byte(c);
            ++i;
            continue;
        }
        if (shifted || set == Set::kKatakana) {
            if (c <= 0x5F) {
                out.Byte(static_cast<unsigned char>(c + 0x80));
            } else {
                out.Invalid();
            }
            ++i;
            continue;
        }
        if (i + 1 >= n || !IsSevenBitGraphic(s[i + 1])) {
            out.Invalid();
            ++i;
            continue;
        }
        if (set == Set::kJis0208) {
            out.JisPair(c, s[i + 1]);
        } else {
            out.Invalid();
        }
        i += 2;
    }
}

// EUC-JP: JIS X 0208 pairs with the high bit set, half-width katakana after
// SS2 (0x8E). JIS X 0212 after SS3 (0x8F) has no place in the Japanese code
// page and gives U+FFFD.
void RewriteEucJp(const unsigned char* s, size_t n, Rewriter& out) {
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.Byte(c);
            ++i;
        } else if (c == 0x8E && i + 1 < n && s[i + 1] >= 0xA1 && s[i + 1] <= 0xDF) {
            out.Byte(s[i + 1]);
            i += 2;
        } else if (c == 0x8F && i + 2 < n && IsHighGraphic(s[i + 1]) && IsHighGraphic(s[i + 2])) {
            out.Invalid();
            i += 3;
        } else if (IsHighGraphic(c) && i + 1 < n && IsHighGraphic(s[i + 1])) {
            out.JisPair(static_cast<unsigned char>(c - 0x80), static_cast<unsigned char>(s[i + 1] - 0x80));
            i += 2;
        } else {
            out.Invalid();
            ++i;
        }
    }
}

// ISO-2022-KR: after the designation ESC $ ) C, KS X 1001 pairs between SO
// and SI, which are EUC-KR pairs without their high bits.
void RewriteIso2022Kr(const unsigned char* s, size_t n, Rewriter& out) {
    bool shifted = false;
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c == static_cast<unsigned char>(kEscape) && EscapeIs(s, n, i, "$)C")) {
            i += 4;
        } else if (c == static_cast<unsigned char>(kShiftOut) || c == static_cast<unsigned char>(kShiftIn)) {
            shifted = c == static_cast<unsigned char>(kShiftOut);
            ++i;
        } else if (shifted && IsSevenBitGraphic(c)) {
            if (i + 1 < n && IsSevenBitGraphic(s[i + 1])) {
                out.Pair(static_cast<unsigned char>(c | 0x80), static_cast<unsigned char>(s[i + 1] | 0x80));
                i += 2;
            } else {
                out.Invalid();
                ++i;
            }
        } else {
            out.Byte(c);
            ++i;
        }
    }
}

// HZ: GB2312 pairs without their high bits between "~{" and "~}"; "~~" is a
// tilde and "~" before a line break joins the lines.
void RewriteHz(const unsigned char* s, size_t n, Rewriter& out) {
    bool chinese = false;
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c == '~' && i + 1 < n) {
            const unsigned char next = s[i + 1];
            if (next == '{' || next == '}') {
                chinese = next == '{';
                i += 2;
                continue;
            }
            if (next == '~' && !chinese) {
                out.Byte('~');
                i += 2;
                continue;
            }
            if (next == '\n' && !chinese) {
                i += 2;
                continue;
            }
        }
        // A pair's bytes stop below the tilde, which always escapes.
        const auto inPair = [](unsigned char b) { return b >= 0x21 && b <= 0x7D; };
        if (chinese && inPair(c)) {
            if (i + 1 < n && inPair(s[i + 1])) {
                out.Pair(static_cast<unsigned char>(c | 0x80), static_cast<unsigned char>(s[i + 1] | 0x80));
                i += 2;
            } else {
                out.Invalid();
                ++i;
            }
            continue;
        }
        out.Byte(c);
        ++i;
    }
}

// GB18030: ASCII, GBK's pairs, and four-byte sequences (lead, digit, lead,
// digit) that count through the characters GBK lacks. Those beyond the
// 16-bit range follow by arithmetic; the others would need the standard's
// table of ranges and give U+FFFD.
void RewriteGb18030(const unsigned char* s, size_t n, Rewriter& out) {
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    constexpr uint32_t kFirstSupplementary = 189000;  // the index of 0x90308130
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.Byte(c);
            ++i;
        } else if (isLead(c) && i + 3 < n && isDigit(s[i + 1]) && isLead(s[i + 2]) && isDigit(s[i + 3])) {
            const uint32_t index = (((c - 0x81u) * 10 + (s[i + 1] - 0x30u)) * 126 + (s[i + 2] - 0x81u)) * 10 +
                                   (s[i + 3] - 0x30u);
            const uint32_t codePoint = 0x10000 + (index - kFirstSupplementary);
            if (index >= kFirstSupplementary && codePoint <= 0x10FFFF) {
                out.Supplementary(codePoint);
            } else {
                out.Invalid();
            }
            i += 4;
        } else if (isLead(c) && i + 1 < n && s[i + 1] >= 0x40 && s[i + 1] <= 0xFE && s[i + 1] != 0x7F) {
            out.Pair(c, s[i + 1]);
            i += 2;
        } else {
            out.Invalid();
            ++i;
        }
    }
}

// UTF-16 in bytes, low or high byte first; an odd byte at the end gives
// U+FFFD. Units are kept as they are, unpaired surrogates included.
void RewriteUtf16(bool lowFirst, const unsigned char* s, size_t n, Rewriter& out) {
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        const unsigned first = s[i];
        const unsigned second = s[i + 1];
        out.Unit(static_cast<WideChar>(lowFirst ? first | (second << 8) : (first << 8) | second));
    }
    if (i < n) out.Invalid();
}

// Whether the text reads as EUC-JP: every byte above 0x7F is in a pair of
// 0xA1-0xFE bytes or follows SS2 or SS3 as EUC-JP allows. Shift_JIS text
// almost always has a lead or trail byte outside those.
bool LooksLikeEucJp(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c == 0x8E && i + 1 < n && s[i + 1] >= 0xA1 && s[i + 1] <= 0xDF) {
            i += 2;
        } else if (c == 0x8F && i + 2 < n && IsHighGraphic(s[i + 1]) && IsHighGraphic(s[i + 2])) {
            i += 3;
        } else if (IsHighGraphic(c) && i + 1 < n && IsHighGraphic(s[i + 1])) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool HasEscape(const unsigned char* s, size_t n) { return std::memchr(s, kEscape, n) != nullptr; }

void Rewrite(uint32_t codePage, const unsigned char* s, size_t n, Rewriter& out) {
    switch (codePage) {
        case 50220:
        case 50221:
        case 50222:
            RewriteJis(s, n, out);
            break;
        case 51932:
            RewriteEucJp(s, n, out);
            break;
        case 50225:
            RewriteIso2022Kr(s, n, out);
            break;
        case 52936:
            RewriteHz(s, n, out);
            break;
        case kGb18030:
            RewriteGb18030(s, n, out);
            break;
        case kJapaneseAutoDetect:
            if (HasEscape(s, n)) {
                RewriteJis(s, n, out);
            } else if (LooksLikeEucJp(s, n)) {
                RewriteEucJp(s, n, out);
            } else {
                for (size_t i = 0; i < n; ++i) out.Byte(s[i]);
            }
            break;
        case kKoreanAutoDetect:
            RewriteIso2022Kr(s, n, out);  // without its escapes, the text is unified Hangul
            break;
        case kUtf16Le:
        case kUtf16Be:
            RewriteUtf16(codePage == kUtf16Le, s, n, out);
            break;
        default:  // the same bytes as the base code page
            for (size_t i = 0; i < n; ++i) out.Byte(s[i]);
            break;
    }
    out.Flush();
}

uint32_t Convert(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits, int* units) {
    const DerivedCodePage* derived = FindDerivedCodePage(codePage);
    if (derived == nullptr || src == nullptr || srcLength == 0 || srcLength < -1 || dstUnits < 0 ||
        (dstUnits > 0 && dst == nullptr)) {
        return codes::kInvalidParameter;
    }
    const bool terminated = srcLength == -1;
    const size_t n = terminated ? std::strlen(src) : static_cast<size_t>(srcLength);
    WideText text;
    Rewriter rewriter(derived->base, text);
    Rewrite(codePage, reinterpret_cast<const unsigned char*>(src), n, rewriter);
    if (terminated) text.push_back(0);
    // Nothing converted is a failure, as a count of 0 is.
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX)) return codes::kInvalidParameter;
    const int size = static_cast<int>(text.size());
    if (dstUnits != 0) {
        if (size > dstUnits) return codes::kInsufficientBuffer;
        std::memcpy(dst, text.data(), text.size() * sizeof(WideChar));
    }
    *units = size;
    return 0;
}

}  // namespace

const DerivedCodePage* FindDerivedCodePage(uint32_t codePage) {
    for (const DerivedCodePage& entry : kDerived) {
        if (entry.codePage == codePage) return &entry;
    }
    return nullptr;
}

// The rewriting works on standard strings, which may throw; like the
// system's conversions it reports a failure instead.
uint32_t DerivedMultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits,
                                int* units) {
    try {
        return Convert(codePage, src, srcLength, dst, dstUnits, units);
    } catch (const std::bad_alloc&) {
        return codes::kNotEnoughMemory;
    }
}

}  // namespace qvmime::platform
