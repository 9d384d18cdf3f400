#include "codecs/quoted_printable_stream.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/short_copy.h"

namespace qvmime {

namespace {

constexpr uint8_t kEscapeChar = '=';
constexpr uint8_t kDot = '.';
constexpr char kHexDigits[] = "0123456789ABCDEF";

enum ByteClass : uint8_t { kLiteral, kEscaped, kWhiteSpace, kLineEnd, kDotClass };

constexpr std::array<ByteClass, 256> kClasses = [] {
    std::array<ByteClass, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = b >= 33 && b <= 126 ? kLiteral : kEscaped;
    }
    for (const char c : std::string_view("!\"#$@[\\]^`{|}~=")) {
        table[static_cast<uint8_t>(c)] = kEscaped;
    }
    table['\t'] = kWhiteSpace;
    table[' '] = kWhiteSpace;
    table['\r'] = kLineEnd;
    table['\n'] = kLineEnd;
    table[kDot] = kDotClass;
    return table;
}();

// The fast path of the encoder: each byte's output (up to three characters,
// first in the low byte) and its length in bits 24-25; line ends and white
// space are marked for a closer look.
constexpr uint32_t kLineEndBit = 1u << 31;
constexpr uint32_t kWhiteSpaceBit = 1u << 30;
// kWhiteSpaceBit for a line end, to be tested against the byte before it.
constexpr std::array<uint32_t, 256> kLineEndNext = [] {
    std::array<uint32_t, 256> table{};
    table['\r'] = kWhiteSpaceBit;
    table['\n'] = kWhiteSpaceBit;
    return table;
}();

constexpr std::array<uint32_t, 256> kFastMapping = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        switch (kClasses[b]) {
            case kLineEnd:
                table[b] = kLineEndBit;
                break;
            case kWhiteSpace:
                table[b] = kWhiteSpaceBit | 1u << 24 | b;
                break;
            case kLiteral:
            case kDotClass:
                table[b] = 1u << 24 | b;
                break;
            case kEscaped:
                table[b] = 3u << 24 | static_cast<uint32_t>(kHexDigits[b & 15]) << 16 |
                           static_cast<uint32_t>(kHexDigits[b >> 4]) << 8 | kEscapeChar;
                break;
        }
    }
    return table;
}();

// For copying eight bytes at once: kSelfBit for a byte the fast path writes
// as it is, kSelfSpaceBit as well for white space; kLineEndAfter has
// kSelfSpaceBit for the line ends that white space must not precede.
constexpr uint32_t kChunk = 8;
constexpr uint8_t kSelfBit = 1;
constexpr uint8_t kSelfSpaceBit = 2;
// kSelfBit of each of eight bytes, two bits apart, and the bits between.
constexpr uint32_t kAllSelf = 0x5555;
constexpr uint32_t kSpaceBits = 0xAAAA;
constexpr std::array<uint8_t, 256> kSelf = [] {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const ByteClass c = kClasses[b];
        table[b] = c == kLiteral || c == kDotClass ? kSelfBit
                   : c == kWhiteSpace              ? kSelfBit | kSelfSpaceBit
                                                   : 0;
    }
    return table;
}();
constexpr std::array<uint8_t, 256> kLineEndAfter = [] {
    std::array<uint8_t, 256> table{};
    table['\r'] = kSelfSpaceBit;
    table['\n'] = kSelfSpaceBit;
    return table;
}();

// Value of a hex digit of either case, or -1.
constexpr std::array<int8_t, 256> kHexValues = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 10; ++i) {
        table['0' + i] = static_cast<int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<int8_t>(10 + i);
        table['a' + i] = static_cast<int8_t>(10 + i);
    }
    return table;
}();

// The first "=" in [p, stop), or null. Runs between escapes are mostly
// short, so the first bytes are searched sixteen at a time in place (a
// library call costs more than it saves there) and the rest by memchr.
inline const uint8_t* FindEscape(const uint8_t* p, const uint8_t* stop) {
#if defined(__SSE2__)
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEscapeChar));
    constexpr size_t kBlocksInPlace = 2;
    for (size_t i = 0; i < kBlocksInPlace && stop - p >= 16; ++i, p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, escapes)));
        if (mask != 0) {
            return p + std::countr_zero(mask);
        }
    }
#endif
    return static_cast<const uint8_t*>(std::memchr(p, kEscapeChar, static_cast<size_t>(stop - p)));
}

inline bool IsSoftBreakSpace(uint8_t b) { return b == ' ' || b == '\t' || b == '\r'; }

}  // namespace

// ---- QuotedPrintableEncodeStream ----

void QuotedPrintableEncodeStream::WriteHeld() {
    if (heldSpace_) {
        line_[lineLength_++] = heldChar_;
        heldSpace_ = false;
    }
}

void QuotedPrintableEncodeStream::AppendEscape(uint8_t b) {
    line_[lineLength_] = kEscapeChar;
    line_[lineLength_ + 1] = static_cast<uint8_t>(kHexDigits[b >> 4]);
    line_[lineLength_ + 2] = static_cast<uint8_t>(kHexDigits[b & 15]);
    lineLength_ += 3;
}

void QuotedPrintableEncodeStream::EncodeHeld() {
    if (heldSpace_) {
        AppendEscape(heldChar_);
        heldSpace_ = false;
    }
}

uint32_t QuotedPrintableEncodeStream::PassLine() {
    const uint32_t code = next_->Write(line_, lineLength_, 0);
    lineLength_ = 0;
    return code;
}

uint32_t QuotedPrintableEncodeStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (next_ == nullptr) {
        return 0;
    }
    if (length == 0) {
        if (end == 0) {
            return 0;
        }
        EncodeHeld();
        return PassLine();
    }
    const uint8_t* p = data;
    const uint8_t* const stop = data + length;
    // The last byte of a call always takes the careful path, so the fast
    // path may look one byte ahead.
    const uint8_t* const fastStop = stop - 1;
    uint32_t code = 0;
    while (p < stop) {
        // Fast path, for the bytes inside a line: the line is not empty (so
        // "." is literal), nothing is held, the byte is not the last of the
        // call and neither a line end nor a SPACE or TAB before one. Such a
        // SPACE or TAB stays as it is, so it is written at once; it only
        // counts towards the limit once the next byte comes, as if held.
        if (lineLength_ > 0 && !heldSpace_) {
            // Locals, so that the stores into the line do not force the
            // count through memory.
            uint32_t fill = lineLength_;
            const uint8_t* q = p;
            bool mapNext = false;
            while (q < fastStop) {
                // The bytes among the next eight that stand for themselves
                // are copied at once when they stay below the limit; a
                // white space right before a line end is not among them.
                // The byte that ends such a prefix is mapped on its own.
                if (!mapNext && fill + kChunk < kLineLimit && stop - q > static_cast<ptrdiff_t>(kChunk)) {
                    const uint32_t plain = uint32_t{kSelf[q[0]]} | uint32_t{kSelf[q[1]]} << 2 |
                                           uint32_t{kSelf[q[2]]} << 4 | uint32_t{kSelf[q[3]]} << 6 |
                                           uint32_t{kSelf[q[4]]} << 8 | uint32_t{kSelf[q[5]]} << 10 |
                                           uint32_t{kSelf[q[6]]} << 12 | uint32_t{kSelf[q[7]]} << 14;
                    // The common case first: all eight, the last one no white
                    // space before a line end.
                    if ((plain & kAllSelf) == kAllSelf &&
                        (kSelf[q[7]] & kLineEndAfter[q[8]]) == 0) {
                        std::memcpy(line_ + fill, q, kChunk);
                        fill += kChunk;
                        q += kChunk;
                        continue;
                    }
                    uint32_t prefix = static_cast<uint32_t>(std::countr_one(plain | kSpaceBits)) / 2;
                    if (prefix > 0 && (kSelf[q[prefix - 1]] & kLineEndAfter[q[prefix]]) != 0) {
                        --prefix;
                    }
                    std::memcpy(line_ + fill, q, kChunk);  // the line has room for all eight
                    fill += prefix;
                    q += prefix;
                    mapNext = prefix < kChunk;
                    continue;
                }
                mapNext = false;
                const uint32_t mapped = kFastMapping[*q];
                // Without a branch per white space: the white-space bit
                // survives only when a line end follows.
                if ((mapped & (kLineEndBit | kLineEndNext[q[1]])) != 0) {
                    break;
                }
                const uint32_t counted = (mapped & kWhiteSpaceBit) != 0 ? fill : fill + (mapped >> 24 & 3);
                uint8_t* const out = line_ + fill;
                out[0] = static_cast<uint8_t>(mapped);
                out[1] = static_cast<uint8_t>(mapped >> 8);
                out[2] = static_cast<uint8_t>(mapped >> 16);
                fill += mapped >> 24 & 3;
                ++q;
                if (counted >= kLineLimit) {
                    line_[fill++] = kEscapeChar;
                    line_[fill++] = '\r';
                    line_[fill++] = '\n';
                    lineLength_ = fill;
                    if ((code = PassLine()) != 0) {
                        return code;
                    }
                    fill = 0;
                    break;  // the next line starts on the careful path, for "."
                }
            }
            lineLength_ = fill;
            p = q;
        }
        const uint8_t b = *p++;
        ByteClass byteClass = kClasses[b];
        if (byteClass == kDotClass) {
            byteClass = lineLength_ == 0 ? kEscaped : kLiteral;
        }
        switch (byteClass) {
            case kLineEnd:
                EncodeHeld();
                line_[lineLength_++] = b;
                if ((code = PassLine()) != 0) {
                    return code;
                }
                break;
            case kWhiteSpace:
                WriteHeld();
                heldSpace_ = true;
                heldChar_ = b;
                break;
            case kLiteral:
                WriteHeld();
                line_[lineLength_++] = b;
                break;
            default:
                WriteHeld();
                AppendEscape(b);
                break;
        }
        const bool last = end != 0 && p == stop;
        if (lineLength_ >= kLineLimit || last) {
            if (last) {
                EncodeHeld();
            } else {
                WriteHeld();
                line_[lineLength_++] = kEscapeChar;
                line_[lineLength_++] = '\r';
                line_[lineLength_++] = '\n';
            }
            if ((code = PassLine()) != 0) {
                return code;
            }
        }
    }
    return code;
}

// ---- MIMELibQuotedPrintableDecodeStream ----

uint32_t MIMELibQuotedPrintableDecodeStream::FlushGathered(uint32_t last) {
    const uint32_t n = gathered_;
    gathered_ = 0;
    return next_->Write(gatherBuffer_, n, last);
}

inline uint32_t MIMELibQuotedPrintableDecodeStream::Pass(const uint8_t* bytes, uint32_t n, uint32_t last) {
    if (!gather_) {
        return next_->Write(bytes, n, last);
    }
    if (n > kGatherSize - gathered_) {
        if (gathered_ > 0) {
            if (const uint32_t code = FlushGathered(0)) {
                return code;
            }
        }
        if (n > kGatherSize) {
            return next_->Write(bytes, n, last);
        }
    }
    CopyBytes(gatherBuffer_ + gathered_, bytes, n);
    gathered_ += n;
    return last != 0 ? FlushGathered(1) : 0;
}

uint32_t MIMELibQuotedPrintableDecodeStream::DecodeGathering(const uint8_t*& p, const uint8_t* stop,
                                                             uint32_t end, bool& endPassed) {
    // The output is cut where Pass would cut it: the gathered bytes go when
    // the next piece does not fit, and a run longer than the buffer goes on
    // its own straight from the data.
    uint8_t* out = gatherBuffer_ + gathered_;
    uint8_t* const outStop = gatherBuffer_ + kGatherSize;
    const uint8_t* q = p;
    uint32_t code = 0;
    bool pieceLast = false;  // the last step gave a piece still gathered
    const auto makeRoom = [&](size_t n) __attribute__((always_inline)) {
        if (n > static_cast<size_t>(outStop - out) && out > gatherBuffer_) {
            gathered_ = static_cast<uint32_t>(out - gatherBuffer_);
            out = gatherBuffer_;
            code = FlushGathered(0);
        }
        return code;
    };
    while (q < stop) {
        const uint8_t* escape = nullptr;
#if defined(__SSE2__)
        // Sixteen bytes at a time, stored before they are looked at: the
        // bytes up to the first "=" are the run, the rest is overwritten.
        const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEscapeChar));
        while (stop - q >= 16 && outStop - out >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, escapes)));
            if (mask != 0) {
                const unsigned run = static_cast<unsigned>(std::countr_zero(mask));
                q += run;
                out += run;
                pieceLast = pieceLast || run > 0;
                escape = q;
                break;
            }
            q += 16;
            out += 16;
            pieceLast = true;
        }
#endif
        if (escape == nullptr) {
            // Near the end of the data or of the buffer, or a long run.
            const uint8_t* const found = FindEscape(q, stop);
            const uint8_t* const runStop = found != nullptr ? found : stop;
            const auto run = static_cast<size_t>(runStop - q);
            if (run > 0) {
                if (makeRoom(run) != 0) {
                    return code;
                }
                if (run > kGatherSize) {
                    const uint32_t last = end != 0 && runStop == stop ? 1 : 0;
                    endPassed = last != 0;
                    pieceLast = false;
                    if ((code = next_->Write(q, static_cast<uint32_t>(run), last)) != 0) {
                        return code;
                    }
                } else {
                    CopyBytes(out, q, static_cast<uint32_t>(run));
                    out += run;
                    pieceLast = true;
                }
                q = runStop;
            }
            if (found == nullptr) {
                break;
            }
            escape = found;
        }
        // q is at an "=". Whole escapes only; the rest is left to Write.
        if (stop - escape < 3) {
            break;
        }
        const uint8_t first = escape[1];
        const uint8_t second = escape[2];
        const int8_t high = kHexValues[first];
        const int8_t low = kHexValues[second];
        if ((high | low) >= 0) {
            if (makeRoom(1) != 0) {
                return code;
            }
            *out++ = static_cast<uint8_t>(high << 4 | low);
            q = escape + 3;
            pieceLast = true;
        } else if (first == '\n') {
            q = escape + 2;
            pieceLast = false;
        } else if (IsSoftBreakSpace(first)) {
            // "=" CR LF, or white space before the line end; anything else
            // after the white space gives "=" and that byte.
            const uint8_t* s = escape + 2;
            while (s < stop && IsSoftBreakSpace(*s)) {
                ++s;
            }
            if (s == stop) {
                break;
            }
            q = s + 1;
            if (*s == '\n') {
                pieceLast = false;
            } else {
                if (makeRoom(2) != 0) {
                    return code;
                }
                out[0] = kEscapeChar;
                out[1] = *s;
                out += 2;
                pieceLast = true;
            }
        } else {
            // Malformed: "=" and a hex digit pass with the byte after them,
            // "=" and anything else pass as they are.
            const size_t n = high >= 0 ? 3 : 2;
            if (makeRoom(n) != 0) {
                return code;
            }
            out[0] = kEscapeChar;
            out[1] = first;
            out[2] = second;
            out += n;
            q = escape + n;
            pieceLast = true;
        }
    }
    gathered_ = static_cast<uint32_t>(out - gatherBuffer_);
    p = q;
    if (q == stop && end != 0 && pieceLast) {
        endPassed = true;
        return FlushGathered(1);
    }
    return 0;
}

uint32_t MIMELibQuotedPrintableDecodeStream::Write(const uint8_t* data, uint32_t length,
                                                   uint32_t end) {
    if (next_ == nullptr) {
        return 0;
    }
    const uint8_t* p = data;
    const uint8_t* const stop = data + length;
    uint32_t code = 0;
    bool endPassed = false;
    // A piece carries the end flag when no input of this call follows it.
    // Inlined at every use: a call per piece costs more than the piece.
    const auto pass = [&](const uint8_t* bytes, size_t n) __attribute__((always_inline)) {
        const uint32_t last = end != 0 && p == stop ? 1 : 0;
        endPassed = last != 0;
        code = Pass(bytes, static_cast<uint32_t>(n), last);
        return code;
    };
    while (p < stop) {
        if (!inEscape_) {
            if (gather_) {
                if ((code = DecodeGathering(p, stop, end, endPassed)) != 0) {
                    return code;
                }
                if (p == stop) {
                    break;
                }
            }
            const uint8_t* const found = FindEscape(p, stop);
            const uint8_t* const runStop = found ? found : stop;
            if (runStop > p) {
                const uint8_t* const run = p;
                p = runStop;
                if (pass(run, static_cast<size_t>(runStop - run)) != 0) {
                    return code;
                }
            }
            if (found == nullptr) {
                continue;
            }
            ++p;
            // The common escapes in one step when they lie whole in this
            // call's data: "=" and two hex digits, "=" CR LF and "=" LF.
            if (stop - p >= 2) {
                const int8_t high = kHexValues[p[0]];
                const int8_t low = kHexValues[p[1]];
                if ((high | low) >= 0) {
                    p += 2;
                    const uint8_t piece[1] = {static_cast<uint8_t>(high << 4 | low)};
                    if (pass(piece, 1) != 0) {
                        return code;
                    }
                    continue;
                }
                if (p[0] == '\r' && p[1] == '\n') {
                    p += 2;
                    continue;
                }
            }
            if (p < stop && p[0] == '\n') {
                ++p;
                continue;
            }
            inEscape_ = true;
            awaitFirst_ = true;
            inSoftBreak_ = false;
            continue;
        }
        const uint8_t b = *p++;
        if (inSoftBreak_) {
            if (IsSoftBreakSpace(b)) {
                continue;
            }
            inEscape_ = false;
            if (b != '\n') {
                // Not a soft line break after all; the skipped white space is lost.
                const uint8_t piece[2] = {kEscapeChar, b};
                if (pass(piece, 2) != 0) {
                    return code;
                }
            }
        } else if (awaitFirst_) {
            firstChar_ = b;
            if (kHexValues[b] >= 0) {
                awaitFirst_ = false;
            } else if (b == '\n') {
                // "=" LF: the soft line break of text stored with LF line ends.
                inEscape_ = false;
            } else if (IsSoftBreakSpace(b)) {
                inSoftBreak_ = true;
            } else {
                inEscape_ = false;
                const uint8_t piece[2] = {kEscapeChar, b};
                if (pass(piece, 2) != 0) {
                    return code;
                }
            }
        } else {
            inEscape_ = false;
            if (kHexValues[b] >= 0) {
                const uint8_t piece[1] = {
                    static_cast<uint8_t>(kHexValues[firstChar_] << 4 | kHexValues[b])};
                if (pass(piece, 1) != 0) {
                    return code;
                }
            } else {
                const uint8_t piece[3] = {kEscapeChar, firstChar_, b};
                if (pass(piece, 3) != 0) {
                    return code;
                }
            }
        }
    }
    if (gathered_ > 0 && (code = FlushGathered(0)) != 0) {
        return code;
    }
    if (end != 0) {
        // An unfinished escape is dropped; the end flag still reaches next.
        inEscape_ = inSoftBreak_ = awaitFirst_ = false;
        if (!endPassed) {
            code = next_->Write(data, 0, 1);
        }
    }
    return code;
}

}  // namespace qvmime
