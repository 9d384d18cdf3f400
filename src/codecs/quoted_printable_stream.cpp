#include "codecs/quoted_printable_stream.h"

#include <algorithm>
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

namespace {

constexpr uint32_t Pack(uint8_t a, uint8_t b = 0, uint8_t c = 0) {
    return uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16;
}

// Stores the one to three bytes of an escape (the first in the low byte of
// bytes) with one four-byte store: out has room for four.
inline void StoreEscape(uint8_t* out, uint32_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bytes, sizeof(bytes));
    } else {
        const uint8_t four[4] = {static_cast<uint8_t>(bytes), static_cast<uint8_t>(bytes >> 8),
                                 static_cast<uint8_t>(bytes >> 16), 0};
        std::memcpy(out, four, sizeof(four));
    }
}

// What the "=" at e means, from the bytes in [e, stop): length is how many
// input bytes it takes (0 when they do not hold it whole yet), n how many it
// gives and bytes those, the first in the low byte (scalars, so that they
// stay in registers).
struct Escape {
    size_t length;
    uint32_t n;
    uint32_t bytes;
};

// Every escape that is not "=" and two hex digits, nor "=" CR LF.
[[gnu::noinline]] Escape ReadOtherEscape(const uint8_t* e, const uint8_t* stop) {
    if (stop - e < 2) {
        return {0, 0, 0};
    }
    const uint8_t first = e[1];
    if (kHexValues[first] >= 0) {
        // "=" and a hex digit pass with the byte after them.
        return stop - e < 3 ? Escape{0, 0, 0} : Escape{3, 3, Pack(kEscapeChar, first, e[2])};
    }
    if (first == '\n') {
        // "=" LF: the soft line break of text stored with LF line ends.
        return {2, 0, 0};
    }
    if (IsSoftBreakSpace(first)) {
        // "=" CR LF, or white space before the line end; anything else after
        // the white space gives "=" and that byte, the white space is lost.
        const uint8_t* s = e + 2;
        while (s < stop && IsSoftBreakSpace(*s)) {
            ++s;
        }
        if (s == stop) {
            return {0, 0, 0};
        }
        const auto length = static_cast<size_t>(s + 1 - e);
        return *s == '\n' ? Escape{length, 0, 0} : Escape{length, 2, Pack(kEscapeChar, *s)};
    }
    // "=" and anything else pass as they are.
    return {2, 2, Pack(kEscapeChar, first)};
}

// Where a stretch of decoding stopped: the input is used up, the output has
// no room for the next piece, or the input ends inside an escape (which
// then starts at the input position).
enum class SpanEnd { kInput, kRoom, kUnfinished };

// The room an escape needs in the output (StoreEscape).
constexpr ptrdiff_t kEscapeRoom = 4;

// The two bytes after an "=", looked up as the high and the low half of a
// byte: a hex digit (either case) gives its value there; CR as the first and
// LF as the second set the bits of kSoftBreak; every other byte sets bit 8
// and bit 11. ORed, the two are below 256 for a hex pair and kSoftBreak for
// CR LF, and never either otherwise.
constexpr uint32_t kNotHex = 0x900;
constexpr uint32_t kSoftBreak = 0x600;
constexpr std::array<uint16_t, 256> HalfTable(int shift, uint8_t breakByte, uint16_t breakBits) {
    std::array<uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = kHexValues[b] >= 0 ? static_cast<uint16_t>(kHexValues[b] << shift)
                   : b == breakByte   ? breakBits
                                      : static_cast<uint16_t>(kNotHex);
    }
    return table;
}
constexpr std::array<uint16_t, 256> kHexHighs = HalfTable(4, '\r', 0x200);
constexpr std::array<uint16_t, 256> kHexLows = HalfTable(0, '\n', 0x400);
// Bit k set: a pair whose OR has k in bits 8-11 is one of the two forms.
constexpr uint32_t kCommonForms = 1u << 0 | 1u << (kSoftBreak >> 8);

// The escape at e. This and ReadOtherEscape are the one place that reads
// the grammar of an escape: the two common forms here, inline and with one
// branch for both (a branch per form would be mispredicted at every line
// end), the rest out of line. With kHoldsThree the caller knows that
// [e, stop) holds at least three bytes.
template <bool kHoldsThree = false>
inline Escape ReadEscape(const uint8_t* e, const uint8_t* stop) {
    if (kHoldsThree || stop - e >= 3) {
        // "=" and two hex digits, either case; or "=" CR LF, the soft line
        // break.
        const uint32_t value = uint32_t{kHexHighs[e[1]]} | kHexLows[e[2]];
        const uint32_t form = value >> 8;
        if ((kCommonForms >> form & 1) != 0) {
            return {3, form == 0 ? 1u : 0u, value & 0xFF};
        }
    }
    return ReadOtherEscape(e, stop);
}

#if defined(__SSE2__)
// The positions of "=" among the 64 bytes at p, one bit each.
inline uint64_t EscapeMask(const uint8_t* p) {
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEscapeChar));
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, escapes)))} << (16 * i);
    }
    return mask;
}

// Copies 32 bytes.
inline void Copy32(uint8_t* to, const uint8_t* from) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), second);
}

// What a window of the kernel reads and stores at most past its start.
constexpr ptrdiff_t kWindow = 64;
constexpr ptrdiff_t kWindowReach = kWindow + 32;
#endif

// The decoding kernel: runs and whole escapes from [p, stop) into
// [out, outStop), both moved on past what was done.
//
// The input is looked at in windows of 64 bytes: one pass finds the "="
// among them, and the runs and escapes of the window then follow from that
// mask alone, so finding the next escape never waits for the one before to
// be read. Runs are copied 32 bytes at a time: the bytes up to the next "="
// are the run, the rest is overwritten by what follows (the output is never
// longer than the input, so no store reaches past where the window's bytes
// would). Near the ends of the input and of the room, and for an escape
// the input does not hold whole, it goes a run and an escape at a time.
inline SpanEnd DecodeSpan(uint8_t*& outRef, uint8_t* const outStop, const uint8_t*& pRef, const uint8_t* const stop) {
    // Locals, so that the loop keeps them in registers.
    uint8_t* out = outRef;
    const uint8_t* q = pRef;
    SpanEnd result = SpanEnd::kInput;
    for (;;) {
#if defined(__SSE2__)
        bool unfinished = false;
        while (!unfinished && stop - q >= kWindowReach && outStop - out >= kWindowReach) {
            const uint64_t mask = EscapeMask(q);
            ptrdiff_t pos = 0;  // where the window goes on
            while (pos < kWindow) {
                Copy32(out, q + pos);
                const uint64_t ahead = mask >> pos;
                const ptrdiff_t run = ahead != 0 ? std::countr_zero(ahead) : kWindow - pos;
                if (run >= 32) {
                    out += 32;
                    pos += 32;
                    continue;
                }
                out += run;
                pos += run;
                if (ahead == 0) {
                    break;
                }
                const Escape x = ReadEscape<true>(q + pos, stop);  // the window's reach holds three
                if (x.length == 0) {
                    unfinished = true;  // taken up below
                    break;
                }
                StoreEscape(out, x.bytes);
                out += x.n;
                pos += static_cast<ptrdiff_t>(x.length);
            }
            q += pos;
        }
#endif
        // A run and an escape.
        const auto n = static_cast<size_t>(std::min(stop - q, outStop - out));
        const uint8_t* const found = FindEscape(q, q + n);
        const uint8_t* const runStop = found != nullptr ? found : q + n;
        CopyBytes(out, q, static_cast<uint32_t>(runStop - q));
        out += runStop - q;
        q = runStop;
        if (found == nullptr) {
            result = q == stop ? SpanEnd::kInput : SpanEnd::kRoom;
            break;
        }
        if (outStop - out < kEscapeRoom) {
            result = SpanEnd::kRoom;
            break;
        }
        const Escape x = ReadEscape(q, stop);
        if (x.length == 0) {
            result = SpanEnd::kUnfinished;
            break;
        }
        StoreEscape(out, x.bytes);
        out += x.n;
        q += x.length;
    }
    outRef = out;
    pRef = q;
    return result;
}

}  // namespace

void MIMELibQuotedPrintableDecodeStream::HoldEscape(const uint8_t* escape, const uint8_t* stop) {
    // "=", "=" and a hex digit, or "=" and white space (which white space,
    // and how much, makes no difference to what follows).
    held_[0] = kEscapeChar;
    heldLength_ = 1;
    if (stop - escape >= 2) {
        held_[1] = IsSoftBreakSpace(escape[1]) ? ' ' : escape[1];
        heldLength_ = 2;
    }
}

uint32_t MIMELibQuotedPrintableDecodeStream::CompleteHeld(const uint8_t*& p, const uint8_t* stop, uint32_t* bytes) {
    // The held bytes and the data's first few, joined, until they hold the
    // escape whole.
    while (p < stop) {
        constexpr size_t kTake = 3;
        uint8_t joined[sizeof(held_) + kTake];
        const size_t taken = std::min(kTake, static_cast<size_t>(stop - p));
        std::memcpy(joined, held_, heldLength_);
        std::memcpy(joined + heldLength_, p, taken);
        const uint8_t* const joinedStop = joined + heldLength_ + taken;
        const Escape x = ReadEscape(joined, joinedStop);
        if (x.length == 0) {
            p += taken;
            HoldEscape(joined, joinedStop);
            continue;
        }
        p += x.length - heldLength_;
        heldLength_ = 0;
        *bytes = x.bytes;
        return x.n;
    }
    return 0;
}

uint32_t MIMELibQuotedPrintableDecodeStream::WritePieces(const uint8_t* p, const uint8_t* stop, uint32_t end) {
    // A piece carries the end flag when no input of this call follows it.
    bool passed = false;
    uint32_t code = 0;
    auto piece = [&](uint32_t n, uint32_t packed) {
        const uint32_t last = end != 0 && p == stop ? 1 : 0;
        passed = last != 0;
        const uint8_t bytes[3] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                  static_cast<uint8_t>(packed >> 16)};
        return next_->Write(bytes, n, last);
    };
    if (heldLength_ > 0) {
        uint32_t bytes = 0;
        const uint32_t n = CompleteHeld(p, stop, &bytes);
        if (n > 0 && (code = piece(n, bytes)) != 0) {
            return code;
        }
    }
    while (p < stop) {
        const uint8_t* const found = FindEscape(p, stop);
        const uint8_t* const escape = found != nullptr ? found : stop;
        if (escape > p) {
            passed = end != 0 && escape == stop;
            if ((code = next_->Write(p, static_cast<uint32_t>(escape - p), passed ? 1 : 0)) != 0) {
                return code;
            }
        }
        if (escape == stop) {
            break;
        }
        const Escape x = ReadEscape(escape, stop);
        if (x.length == 0) {
            HoldEscape(escape, stop);
            break;
        }
        p = escape + x.length;
        if (x.n > 0 && (code = piece(x.n, x.bytes)) != 0) {
            return code;
        }
    }
    // An unfinished escape is dropped at the end; the end flag still
    // reaches next.
    return end != 0 && !passed ? next_->Write(p, 0, 1) : 0;
}

uint32_t MIMELibQuotedPrintableDecodeStream::WriteGathered(const uint8_t* p, const uint8_t* stop, uint32_t end) {
    // The output goes into next's own storage where it offers some, else
    // into the gather buffer, which is handed on when full and at the end of
    // the call. The output of the rest of the input is never longer than
    // the rest (and an escape completed from the last call's bytes).
    uint8_t* start = nullptr;
    uint8_t* out = nullptr;
    uint8_t* outStop = nullptr;
    bool direct = false;
    auto open = [&] {
        constexpr uint32_t kLeastRoom = 64;
        const uint64_t most = static_cast<uint64_t>(stop - p) + sizeof(held_) + kEscapeRoom;
        uint32_t room = 0;
        start = next_->Room(static_cast<uint32_t>(std::min<uint64_t>(most, UINT32_MAX)), &room);
        direct = start != nullptr && (room >= kLeastRoom || room == most);
        if (!direct) {
            start = gatherBuffer_;
            room = kGatherSize;
        }
        out = start;
        outStop = start + room;
    };
    // Hands on what the output holds; last marks the call's last write.
    auto close = [&](uint32_t last) -> uint32_t {
        const auto n = static_cast<uint32_t>(out - start);
        if (direct) {
            if (n > 0) {
                next_->Commit(n);
            }
            return last != 0 ? next_->Write(p, 0, 1) : 0;
        }
        return n > 0 || last != 0 ? next_->Write(gatherBuffer_, n, last) : 0;
    };
    open();
    if (heldLength_ > 0) {
        uint32_t bytes = 0;
        const uint32_t n = CompleteHeld(p, stop, &bytes);
        StoreEscape(out, bytes);  // every output has room for one escape
        out += n;
    }
    while (p < stop) {
        const SpanEnd reached = DecodeSpan(out, outStop, p, stop);
        if (reached == SpanEnd::kInput) {
            break;
        }
        if (reached == SpanEnd::kUnfinished) {
            HoldEscape(p, stop);
            break;
        }
        if (const uint32_t code = close(0)) {
            return code;
        }
        open();
    }
    return close(end);
}

uint32_t MIMELibQuotedPrintableDecodeStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (next_ == nullptr) {
        return 0;
    }
    const uint8_t* const stop = data + length;
    const uint32_t code = gather_ ? WriteGathered(data, stop, end) : WritePieces(data, stop, end);
    if (code == 0 && end != 0) {
        heldLength_ = 0;  // an unfinished escape is dropped
    }
    return code;
}

}  // namespace qvmime
