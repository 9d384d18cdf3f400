#include "codecs/base64_codec.h"

#include <array>
#include <cstring>

#include "codecs/base64_alphabet.h"

namespace qvmime {

namespace {

constexpr size_t kBufferUnit = 4096;
constexpr uint8_t kInvalid = 254;
constexpr uint8_t kPad = 255;
// What the computation makes of an invalid byte in any place, and of a pad
// in first or second place: such text has no defined meaning, and these
// values keep the result a plain function of the text.
constexpr uint32_t kInvalidAs = 62;
constexpr uint32_t kEarlyPadAs = 63;

// The alphabet with and without the high bit, "=" and 0xBD as pad.
constexpr std::array<uint8_t, 256> kCodecValues = [] {
    std::array<uint8_t, 256> table{};
    table.fill(kInvalid);
    for (int i = 0; i < 64; ++i) {
        const uint8_t c = static_cast<uint8_t>(kBase64Alphabet[i]);
        table[c] = static_cast<uint8_t>(i);
        table[c | 0x80] = static_cast<uint8_t>(i);
    }
    table[kBase64PadChar] = kPad;
    table[kBase64PadChar | 0x80] = kPad;
    return table;
}();

// The bytes left out of a text before it is decoded.
constexpr std::array<bool, 256> kLeftOut = [] {
    std::array<bool, 256> table{};
    for (const int b : {7, 8, 9, 10, 11, 12, 13, 32}) {
        table[b] = true;
    }
    return table;
}();

// Six bits of a character in first or second place.
constexpr uint32_t LeadingBits(uint8_t value) {
    return value == kInvalid ? kInvalidAs : value == kPad ? kEarlyPadAs : value;
}
// Six bits of a character in third or fourth place.
constexpr uint32_t TrailingBits(uint8_t value) {
    return value == kInvalid ? kInvalidAs : value == kPad ? 0 : value;
}

// A whole group in four lookups: each character's six bits at its place,
// with flags for a pad in third or fourth place.
constexpr uint32_t kPadThird = 1u << 30;
constexpr uint32_t kPadFourth = 1u << 31;
constexpr std::array<std::array<uint32_t, 256>, 4> kPlaceBits = [] {
    std::array<std::array<uint32_t, 256>, 4> table{};
    for (int b = 0; b < 256; ++b) {
        const uint8_t value = kCodecValues[b];
        table[0][b] = LeadingBits(value) << 18;
        table[1][b] = LeadingBits(value) << 12;
        table[2][b] = TrailingBits(value) << 6 | (value == kPad ? kPadThird : 0);
        table[3][b] = TrailingBits(value) | (value == kPad ? kPadFourth : 0);
    }
    return table;
}();

}  // namespace

Base64Codec::~Base64Codec() {
    delete[] input_.bytes;
    delete[] output_.bytes;
}

void Base64Codec::Buffer::Prepare(size_t n) {
    if (capacity < n) {
        const size_t newCapacity = n / kBufferUnit * kBufferUnit + kBufferUnit;
        uint8_t* const fresh = new uint8_t[newCapacity];
        delete[] bytes;
        bytes = fresh;
        capacity = newCapacity;
    }
    if (bytes != nullptr) {
        std::memset(bytes, 0, capacity);
    }
    length = 0;
}

const char* Base64Codec::Encode(const void* data, uint32_t n) {
    if (n == 0) {
        return nullptr;
    }
    input_.Prepare(n);
    std::memcpy(input_.bytes, data, n);
    input_.length = n;
    // Twice the input always holds the text and its terminating zero byte.
    output_.Prepare(size_t{2} * n);
    const uint8_t* in = input_.bytes;
    uint8_t* out = output_.bytes;
    const size_t whole = n / 3;
    for (size_t i = 0; i < whole; ++i) {
        EncodeBase64Triple(in, out);
        in += 3;
        out += 4;
    }
    if (const uint32_t rest = n % 3; rest > 0) {
        EncodeBase64Tail(in, rest, out);
        out += 4;
    }
    output_.length = static_cast<size_t>(out - output_.bytes);
    return reinterpret_cast<const char*>(output_.bytes);
}

void Base64Codec::Decode(const char* text, BinaryData& result) {
    BinaryData decoded;
    if (text != nullptr) {
        const size_t textLength = std::strlen(text);
        output_.Prepare(textLength);
        uint8_t* cleaned = output_.bytes;
        for (size_t i = 0; i < textLength; ++i) {
            const uint8_t b = static_cast<uint8_t>(text[i]);
            *cleaned = b;
            cleaned += kLeftOut[b] ? 0 : 1;
        }
        output_.length = static_cast<size_t>(cleaned - output_.bytes);
        input_.Prepare(textLength);

        const uint8_t* c = output_.bytes;
        const uint8_t* const stop = c + output_.length;
        uint8_t* out = input_.bytes;
        while (stop - c >= 4) {
            const uint32_t bits =
                kPlaceBits[0][c[0]] | kPlaceBits[1][c[1]] | kPlaceBits[2][c[2]] | kPlaceBits[3][c[3]];
            out[0] = static_cast<uint8_t>(bits >> 16);
            out[1] = static_cast<uint8_t>(bits >> 8);
            out[2] = static_cast<uint8_t>(bits);
            out += (bits & kPadThird) != 0 ? 1 : (bits & kPadFourth) != 0 ? 2 : 3;
            c += 4;
        }
        const size_t left = static_cast<size_t>(stop - c);
        if (left >= 2) {
            const uint8_t v2 = left == 3 ? kCodecValues[c[2]] : kPad;
            const uint32_t bits = LeadingBits(kCodecValues[c[0]]) << 18 |
                                  LeadingBits(kCodecValues[c[1]]) << 12 | TrailingBits(v2) << 6;
            out[0] = static_cast<uint8_t>(bits >> 16);
            out[1] = static_cast<uint8_t>(bits >> 8);
            out += v2 == kPad ? 1 : 2;
        }
        input_.length = static_cast<size_t>(out - input_.bytes);
        BinaryData bytes(input_.bytes, static_cast<uint32_t>(input_.length));
        decoded.TakeFrom(bytes);
    }
    result.TakeFrom(decoded);
}

}  // namespace qvmime
