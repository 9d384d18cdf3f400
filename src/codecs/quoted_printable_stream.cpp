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

// What the "=" at e means, from the bytes in [e, stop): length is how many
// input bytes it takes (0 when they do not hold it whole yet), n how many it
// gives and bytes those, the first in the low byte (scalars, so that they
// stay in registers). This is the one place that reads the grammar of an
// escape.
struct Escape {
    size_t length;
    uint32_t n;
    uint32_t bytes;
};

constexpr uint32_t Pack(uint8_t a, uint8_t b = 0, uint8_t c = 0) {
    return uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16;
}

inline Escape ReadEscape(const uint8_t* e, const uint8_t* stop) {
    // The common escape first: "=" and two hex digits, either case.
    if (stop - e >= 3) {
        const int8_t high = kHexValues[e[1]];
        const int8_t low = kHexValues[e[2]];
        if ((high | low) >= 0) {
            return {3, 1, static_cast<uint32_t>(high << 4 | low)};
        }
    }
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

}  // namespace

uint32_t MIMELibQuotedPrintableDecodeStream::FlushGathered(uint32_t last) {
    const uint32_t n = gathered_;
    gathered_ = 0;
    return next_->Write(gatherBuffer_, n, last);
}

// Hands each run and each escape's bytes to next as a write of its own:
// runs straight from the caller's data.
class MIMELibQuotedPrintableDecodeStream::PassingOutput {
public:
    explicit PassingOutput(MIMELibQuotedPrintableDecodeStream& stage) : next_(stage.next_) {}

    // Passes the run from q to the next "=" (escape) or to stop.
    uint32_t Run(const uint8_t* q, const uint8_t* stop, const uint8_t*& escape, uint32_t lastAtStop) {
        const uint8_t* const found = FindEscape(q, stop);
        escape = found != nullptr ? found : stop;
        return escape > q ? next_->Write(q, static_cast<uint32_t>(escape - q), escape == stop ? lastAtStop : 0)
                          : 0;
    }
    uint32_t Piece(const Escape& x, uint32_t last) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(x.bytes), static_cast<uint8_t>(x.bytes >> 8),
                                  static_cast<uint8_t>(x.bytes >> 16)};
        return next_->Write(bytes, x.n, last);
    }
    uint32_t Finish(bool) { return 0; }

private:
    MIMELibOutputStream* next_;
};

// Copies the runs and escapes' bytes into the gather buffer and hands it on
// when the next piece does not fit; a run longer than the buffer goes on its
// own straight from the data.
class MIMELibQuotedPrintableDecodeStream::GatheringOutput {
public:
    explicit GatheringOutput(MIMELibQuotedPrintableDecodeStream& stage)
        : stage_(stage),
          out_(stage.gatherBuffer_ + stage.gathered_),
          outStop_(stage.gatherBuffer_ + kGatherSize) {}

    uint32_t Run(const uint8_t* q, const uint8_t* stop, const uint8_t*& escape, uint32_t lastAtStop) {
#if defined(__SSE2__)
        // Sixteen bytes at a time, stored before they are looked at: the
        // bytes up to the first "=" are the run, the rest is overwritten.
        // In locals, so that the loop keeps them in registers.
        const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEscapeChar));
        uint8_t* out = out_;
        const uint8_t* const outStop = outStop_;
        while (stop - q >= 16 && outStop - out >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, escapes)));
            if (mask != 0) {
                const unsigned run = static_cast<unsigned>(std::countr_zero(mask));
                out_ = out + run;
                escape = q + run;
                return 0;
            }
            q += 16;
            out += 16;
        }
        out_ = out;
        if (q == stop) {
            escape = stop;
            return 0;
        }
#endif
        // Near the end of the data or of the buffer, or a long run.
        const uint8_t* const found = FindEscape(q, stop);
        escape = found != nullptr ? found : stop;
        const auto run = static_cast<size_t>(escape - q);
        if (run == 0) {
            return 0;
        }
        if (const uint32_t code = MakeRoom(run)) {
            return code;
        }
        if (run > kGatherSize) {
            return stage_.next_->Write(q, static_cast<uint32_t>(run), escape == stop ? lastAtStop : 0);
        }
        CopyBytes(out_, q, static_cast<uint32_t>(run));
        out_ += run;
        return 0;
    }
    // The end flag goes with the last gathered bytes, in Finish.
    uint32_t Piece(const Escape& x, uint32_t) {
        if (const uint32_t code = MakeRoom(x.n)) {
            return code;
        }
        // The buffer has three spare bytes past its end, so the copy needs
        // no length.
        const uint8_t bytes[4] = {static_cast<uint8_t>(x.bytes), static_cast<uint8_t>(x.bytes >> 8),
                                  static_cast<uint8_t>(x.bytes >> 16), 0};
        std::memcpy(out_, bytes, sizeof(bytes));
        out_ += x.n;
        return 0;
    }
    // Hands on what is gathered, before the call returns; with the end flag
    // when the last piece of the call's output is among it (a run written
    // on its own has carried the flag itself and left the buffer empty).
    uint32_t Finish(bool endPassed) { return out_ > stage_.gatherBuffer_ ? Flush(endPassed ? 1 : 0) : 0; }

private:
    size_t Room() const { return static_cast<size_t>(outStop_ - out_); }
    uint32_t MakeRoom(size_t n) { return n > Room() && out_ > stage_.gatherBuffer_ ? Flush(0) : 0; }
    uint32_t Flush(uint32_t last) {
        stage_.gathered_ = static_cast<uint32_t>(out_ - stage_.gatherBuffer_);
        out_ = stage_.gatherBuffer_;
        return stage_.FlushGathered(last);
    }

    MIMELibQuotedPrintableDecodeStream& stage_;
    uint8_t* out_;
    uint8_t* const outStop_;
};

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

template <class Output>
uint32_t MIMELibQuotedPrintableDecodeStream::Decode(Output output, const uint8_t* p, const uint8_t* stop, uint32_t end,
                                                    bool& endPassed) {
    // A piece carries the end flag when no input of this call follows it.
    // The output and the flag are locals, so that the loops keep them in
    // registers.
    uint32_t code = 0;
    bool passed = false;
    // An escape the last call left unfinished, completed from this data a few
    // bytes at a time.
    while (heldLength_ > 0 && p < stop) {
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
        if (x.n > 0) {
            const uint32_t last = end != 0 && p == stop ? 1 : 0;
            passed = last != 0;
            if ((code = output.Piece(x, last)) != 0) {
                endPassed = passed;
                return code;
            }
        }
    }
    while (p < stop) {
        const uint8_t* escape = nullptr;
        if ((code = output.Run(p, stop, escape, end)) != 0) {
            endPassed = passed;
            return code;
        }
        passed = passed || (end != 0 && escape == stop && escape > p);
        if (escape == stop) {
            break;
        }
        const Escape x = ReadEscape(escape, stop);
        if (x.length == 0) {
            HoldEscape(escape, stop);
            break;
        }
        p = escape + x.length;
        if (x.n > 0) {
            const uint32_t last = end != 0 && p == stop ? 1 : 0;
            passed = last != 0;
            if ((code = output.Piece(x, last)) != 0) {
                endPassed = passed;
                return code;
            }
        }
    }
    endPassed = passed;
    return output.Finish(passed);
}

uint32_t MIMELibQuotedPrintableDecodeStream::Write(const uint8_t* data, uint32_t length,
                                                   uint32_t end) {
    if (next_ == nullptr) {
        return 0;
    }
    bool endPassed = false;
    uint32_t code = 0;
    if (gather_) {
        code = Decode(GatheringOutput(*this), data, data + length, end, endPassed);
    } else {
        code = Decode(PassingOutput(*this), data, data + length, end, endPassed);
    }
    if (code != 0) {
        return code;
    }
    if (end != 0) {
        // An unfinished escape is dropped; the end flag still reaches next.
        heldLength_ = 0;
        if (!endPassed) {
            code = next_->Write(data, 0, 1);
        }
    }
    return code;
}

}  // namespace qvmime
