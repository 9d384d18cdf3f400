#include "codecs/base64_stream.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "codecs/base64_alphabet.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QVMIME_BASE64_BLOCKS 1
#endif

namespace qvmime {

namespace {

constexpr uint32_t kGroupSize = 4;
constexpr uint32_t kBytesPerGroup = 3;

// For the decoder's fast path: each table gives a character's six bits at
// its place in the group, or kNotPlain for anything but an alphabet
// character, so that four characters are checked and decoded with four
// lookups and one test.
constexpr uint32_t kNotPlain = 0x80000000u;

constexpr std::array<uint32_t, 256> PlaceTable(int shift) {
    std::array<uint32_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const int8_t v = kBase64Values[b];
        table[b] = v >= 0 && v < 64 ? static_cast<uint32_t>(v) << shift : kNotPlain;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kPlace0 = PlaceTable(18);
constexpr std::array<uint32_t, 256> kPlace1 = PlaceTable(12);
constexpr std::array<uint32_t, 256> kPlace2 = PlaceTable(6);
constexpr std::array<uint32_t, 256> kPlace3 = PlaceTable(0);

inline uint32_t PlainGroupBits(const uint8_t* p) {
    return kPlace0[p[0]] | kPlace1[p[1]] | kPlace2[p[2]] | kPlace3[p[3]];
}

// Stores the three bytes of a group's 24 bits in order, with one store
// where the byte order allows; the fourth byte written is the buffer's
// slack and is overwritten by what follows.
inline void StoreGroupBytes(uint32_t bits, uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint32_t ordered = __builtin_bswap32(bits << 8);
        std::memcpy(out, &ordered, 4);
    } else {
        out[0] = static_cast<uint8_t>(bits >> 16);
        out[1] = static_cast<uint8_t>(bits >> 8);
        out[2] = static_cast<uint8_t>(bits);
    }
}

#ifdef QVMIME_BASE64_BLOCKS

// Groups decoded 32 characters at a time with the vector unit: the
// characters are checked by their two halves (a character is in the
// alphabet when the bits its low half and its high half pick share none),
// turned into their six bits by an offset chosen by the high half ("/"
// apart), and the four six-bit values of each group packed into three
// bytes. Decodes the whole groups before the first character outside the
// alphabet, at most maxGroups, while 32 characters are left to read, and
// returns how many; writes up to 8 bytes beyond the last group's.
[[gnu::target("avx2")]] uint32_t DecodeGroups(const uint8_t* in, size_t length, uint8_t* out,
                                               uint32_t maxGroups) {
    const __m256i lowBits = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                             0x1A, 0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11,
                                             0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highBits = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08,
                                              0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                             -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i pairs = _mm256_set1_epi32(0x01400140);
    const __m256i quads = _mm256_set1_epi32(0x00011000);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                                           4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    uint32_t groups = 0;
    while (length - size_t{4} * groups >= 32 && groups + 8 <= maxGroups) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + size_t{4} * groups));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
        const __m256i low = _mm256_and_si256(text, nibble);
        const __m256i bad = _mm256_and_si256(_mm256_shuffle_epi8(lowBits, low), _mm256_shuffle_epi8(highBits, high));
        const __m256i shift =
            _mm256_shuffle_epi8(offsets, _mm256_add_epi8(_mm256_cmpeq_epi8(text, slash), high));
        const __m256i values = _mm256_add_epi8(text, shift);
        const __m256i merged = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairs), quads);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(merged, order), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t{3} * groups), packed);
        if (!_mm256_testz_si256(bad, bad)) {
            const auto good = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bad, _mm256_setzero_si256())));
            return groups + static_cast<uint32_t>(std::countr_one(good)) / kGroupSize;
        }
        groups += 8;
    }
    return groups;
}

bool HasVectorUnit() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Encodes 24 bytes into 32 characters with the vector unit: 12 bytes in
// each half, spread so that each group's four six-bit values get a byte
// each, then turned into characters by an offset chosen by their range.
// Reads 28 bytes at in.
[[gnu::target("avx2")]] inline void EncodeBlock(const uint8_t* in, uint8_t* out) {
    const __m256i text = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
    const __m256i spread = _mm256_shuffle_epi8(
        text, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7,
                               10, 9, 11, 10));
    const __m256i first = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)),
                                             _mm256_set1_epi32(0x04000040));
    const __m256i second = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)),
                                              _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(first, second);
    // 0-25 "A"-"Z", 26-51 "a"-"z", 52-61 digits, 62 "+", 63 "/".
    const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71,
                                             -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
    const __m256i characters = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters);
}

// Full lines (54 bytes each), their characters and CR LF.
[[gnu::target("avx2")]] void EncodeFullLines(const uint8_t* in, uint8_t* out, uint32_t lines) {
    for (uint32_t line = 0; line < lines; ++line, in += 54, out += 74) {
        EncodeBlock(in, out);
        EncodeBlock(in + 24, out + 32);
        EncodeBase64Triple(in + 48, out + 64);
        EncodeBase64Triple(in + 51, out + 68);
        out[72] = '\r';
        out[73] = '\n';
    }
}

#endif

}  // namespace

// ---- Base64EncodeStream ----

uint32_t Base64EncodeStream::PassFullLine() {
    line_[lineLength_++] = '\r';
    line_[lineLength_++] = '\n';
    const uint32_t code = next_->Write(line_, lineLength_, 0);
    lineLength_ = 0;
    return code;
}

uint32_t Base64EncodeStream::Finish() {
    if (tripleCount_ > 0) {
        EncodeBase64Tail(triple_, tripleCount_, line_ + lineLength_);
        lineLength_ += kGroupSize;
        tripleCount_ = 0;
    }
    const uint32_t code = next_->Write(line_, lineLength_, 0);
    lineLength_ = 0;
    return code;
}

uint32_t Base64EncodeStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (next_ == nullptr) {
        return 0;
    }
    const uint8_t* p = data;
    const uint8_t* const stop = data + length;
    if (tripleCount_ > 0) {
        while (tripleCount_ < kBytesPerGroup && p < stop) {
            triple_[tripleCount_++] = *p++;
        }
        if (tripleCount_ < kBytesPerGroup) {
            return end ? Finish() : 0;
        }
        EncodeBase64Triple(triple_, line_ + lineLength_);
        lineLength_ += kGroupSize;
        tripleCount_ = 0;
        if (lineLength_ == kLineLength) {
            if (const uint32_t code = PassFullLine(); code != 0) {
                return code;
            }
        }
    }
#ifdef QVMIME_BASE64_BLOCKS
    // Whole lines at once with the vector unit.
    if (lineLength_ == 0 && static_cast<size_t>(stop - p) >= 54 && HasVectorUnit()) {
        do {
            EncodeFullLines(p, line_, 1);
            p += 54;
            if (const uint32_t code = next_->Write(line_, kLineLength + 2, 0); code != 0) {
                return code;
            }
        } while (static_cast<size_t>(stop - p) >= 54);
    }
#endif
    // Whole groups straight into the line; the line length stays a multiple
    // of four, so the line fills up exactly at 72 characters.
    while (static_cast<size_t>(stop - p) >= kBytesPerGroup) {
        const size_t groups = std::min<size_t>((kLineLength - lineLength_) / kGroupSize,
                                               static_cast<size_t>(stop - p) / kBytesPerGroup);
        uint8_t* out = line_ + lineLength_;
        for (size_t i = 0; i < groups; ++i) {
            EncodeBase64Triple(p, out);
            p += kBytesPerGroup;
            out += kGroupSize;
        }
        lineLength_ += static_cast<uint32_t>(groups * kGroupSize);
        if (lineLength_ == kLineLength) {
            if (const uint32_t code = PassFullLine(); code != 0) {
                return code;
            }
        }
    }
    while (p < stop) {
        triple_[tripleCount_++] = *p++;
    }
    return end ? Finish() : 0;
}

// ---- HeldBase64Body ----

namespace {

constexpr uint32_t kTriplesPerLine = Base64EncodeStream::kLineLength / kGroupSize;
constexpr uint32_t kLineBytes = kTriplesPerLine * kBytesPerGroup;
constexpr uint32_t kFullLineSize = Base64EncodeStream::kLineLength + 2;

// One full line: its characters and CR LF.
inline void EncodeFullLine(const uint8_t* in, uint8_t* out) {
    for (uint32_t i = 0; i < kTriplesPerLine; ++i) EncodeBase64Triple(in + kBytesPerGroup * i, out + kGroupSize * i);
    out[Base64EncodeStream::kLineLength] = '\r';
    out[Base64EncodeStream::kLineLength + 1] = '\n';
}

}  // namespace

// Lines completed by whole groups end in CR LF; the last line (the groups
// left and the padded group of one or two bytes) has none, as the stream's
// end call passes it.
HeldBase64Body::HeldBase64Body(const uint8_t* data, uint32_t length) : data_(data), length_(length) {
    const uint64_t triples = length / kBytesPerGroup;
    const uint64_t size = triples / kTriplesPerLine * kFullLineSize + triples % kTriplesPerLine * kGroupSize +
                          (length % kBytesPerGroup != 0 ? kGroupSize : 0);
    // A body whose text would not fit in 32 bits is counted as that much;
    // the sink refuses to hold it.
    size_ = size < 0xFFFFFFFFu ? static_cast<uint32_t>(size) : 0xFFFFFFFFu;
}

void HeldBase64Body::MakeFront(uint8_t* out, uint32_t room) const {
    const uint8_t* in = data_;
    uint32_t left = length_;
#ifdef QVMIME_BASE64_BLOCKS
    if (HasVectorUnit()) {
        const uint32_t lines = std::min(left / kLineBytes, room / kFullLineSize);
        EncodeFullLines(in, out, lines);
        in += kLineBytes * lines;
        left -= kLineBytes * lines;
        out += kFullLineSize * lines;
        room -= kFullLineSize * lines;
    }
#endif
    while (left >= kLineBytes && room >= kFullLineSize) {
        EncodeFullLine(in, out);
        in += kLineBytes;
        left -= kLineBytes;
        out += kFullLineSize;
        room -= kFullLineSize;
    }
    if (room == 0) return;
    // The line that does not fit whole, or the last one.
    uint8_t line[kFullLineSize];
    uint32_t made = 0;
    if (left >= kLineBytes) {
        EncodeFullLine(in, line);
        made = kFullLineSize;
    } else {
        for (; left >= kBytesPerGroup; left -= kBytesPerGroup, in += kBytesPerGroup, made += kGroupSize) {
            EncodeBase64Triple(in, line + made);
        }
        if (left > 0) {
            EncodeBase64Tail(in, left, line + made);
            made += kGroupSize;
        }
    }
    std::memcpy(out, line, made < room ? made : room);
}

// ---- Base64DecodeStream ----

void Base64DecodeStream::AppendGroup() {
    const uint32_t s1 = group_[0], s2 = group_[1], s3 = group_[2], s4 = group_[3];
    if (s1 == kBase64PadValue || s2 == kBase64PadValue) {
        return;  // no byte is defined for it
    }
    const uint8_t bytes[3] = {static_cast<uint8_t>(s1 << 2 | s2 >> 4),
                              static_cast<uint8_t>((s2 & 15) << 4 | s3 >> 2),
                              static_cast<uint8_t>((s3 & 3) << 6 | s4)};
    const uint32_t count = s3 == kBase64PadValue ? 1 : s4 == kBase64PadValue ? 2 : 3;
    for (uint32_t i = 0; i < count; ++i) {
        out_[outCount_++] = bytes[i];
    }
}

// Decodes the full group held, because a significant byte follows it, and
// passes the chunk on once fewer than three bytes of room are left.
uint32_t Base64DecodeStream::CommitGroup() {
    AppendGroup();
    groupCount_ = 0;
    if (kChunkSize - outCount_ < kBytesPerGroup) {
        const uint32_t code = next_->Write(out_, outCount_, 0);
        outCount_ = 0;
        return code;
    }
    return 0;
}

// Entered with a full group held. Consumes groups of four alphabet
// characters for as long as they come, stepping over bytes outside the
// alphabet between groups (line breaks); the last group stays held, as the
// careful path would leave it. Returns at "=", at a group cut by a skipped
// byte and near the end of the input.
uint32_t Base64DecodeStream::DecodeRun(const uint8_t*& p, const uint8_t* stop) {
    bool heldInGroup = true;  // the held group is still in group_, maybe with "="
    uint32_t held = 0;
    // A local count, so that the stores into the buffer do not force it
    // through memory.
    uint32_t count = outCount_;
    while (static_cast<size_t>(stop - p) >= kGroupSize) {
        const uint32_t bits = PlainGroupBits(p);
        if (bits & kNotPlain) {
            if (kBase64Values[*p] >= 0) {
                break;
            }
            do {
                ++p;
            } while (p < stop && kBase64Values[*p] < 0);
            continue;
        }
        if (heldInGroup) {
            outCount_ = count;
            const uint32_t code = CommitGroup();
            count = outCount_;
            if (code != 0) {
                return code;
            }
            heldInGroup = false;
        } else {
#ifdef QVMIME_BASE64_BLOCKS
            // The held group and the groups from here on, as long as they
            // come whole and no chunk would be passed on in between; the
            // last of them is held in its place.
            const uint32_t fit = count + kBytesPerGroup <= kChunkSize - kBytesPerGroup
                                     ? (kChunkSize - kBytesPerGroup - count) / kBytesPerGroup
                                     : 0;
            if (fit >= 8 && HasVectorUnit()) {
                StoreGroupBytes(held, out_ + count);
                const uint32_t groups =
                    DecodeGroups(p, static_cast<size_t>(stop - p), out_ + count + kBytesPerGroup, fit);
                if (groups > 0) {
                    count += kBytesPerGroup * groups;
                    const uint8_t* last = out_ + count;
                    held = uint32_t{last[0]} << 16 | uint32_t{last[1]} << 8 | last[2];
                    p += kGroupSize * groups;
                    continue;
                }
            }
#endif
            StoreGroupBytes(held, out_ + count);
            count += kBytesPerGroup;
            if (kChunkSize - count < kBytesPerGroup) {
                const uint32_t code = next_->Write(out_, count, 0);
                count = 0;
                if (code != 0) {
                    outCount_ = 0;
                    return code;
                }
            }
        }
        held = bits;
        p += kGroupSize;
    }
    outCount_ = count;
    if (!heldInGroup) {
        for (int i = 3; i >= 0; --i) {
            group_[i] = static_cast<uint8_t>(held & 63);
            held >>= 6;
        }
        groupCount_ = kGroupSize;
    }
    return 0;
}

uint32_t Base64DecodeStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (next_ == nullptr || (length == 0 && end == 0)) {
        return 0;
    }
    const uint8_t* p = data;
    const uint8_t* const stop = data + length;
    while (p < stop) {
        if (groupCount_ == kGroupSize && static_cast<size_t>(stop - p) >= kGroupSize) {
            if (const uint32_t code = DecodeRun(p, stop); code != 0) {
                return code;
            }
            if (p == stop) {
                break;
            }
        }
        // One byte the careful way: near skipped bytes, "=" and the end.
        const int8_t value = kBase64Values[*p++];
        if (value < 0) {
            continue;
        }
        if (groupCount_ == kGroupSize) {
            if (const uint32_t code = CommitGroup(); code != 0) {
                return code;
            }
        }
        group_[groupCount_++] = static_cast<uint8_t>(value);
    }
    if (end == 0) {
        return 0;
    }
    // The last group: missing places count as "=".
    while (groupCount_ < kGroupSize) {
        group_[groupCount_++] = kBase64PadValue;
    }
    AppendGroup();
    groupCount_ = 0;
    const uint32_t code = next_->Write(out_, outCount_, 1);
    outCount_ = 0;
    return code;
}

}  // namespace qvmime
