// The base64 alphabet and the constant tables built from it, shared by the
// stream stages and the buffer codec. Everything here is computed at compile
// time, so no table is ever built at run time or shared mutably.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace qvmime {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr uint8_t kBase64PadChar = '=';
// Value of "=" in a decoded group.
inline constexpr uint8_t kBase64PadValue = 64;

// Decoding: 0..63 for an alphabet character, 64 for "=", -1 for every other
// byte (the stream decoder skips those).
inline constexpr std::array<int8_t, 256> kBase64Values = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) {
        table[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    }
    table[kBase64PadChar] = static_cast<int8_t>(kBase64PadValue);
    return table;
}();

// Encoding twelve bits at a time: the two characters of every 12-bit value,
// so that a group of three bytes becomes four characters in two lookups.
inline constexpr std::array<std::array<char, 2>, 4096> kBase64Pairs = [] {
    std::array<std::array<char, 2>, 4096> table{};
    for (int v = 0; v < 4096; ++v) {
        table[v] = {kBase64Alphabet[v >> 6], kBase64Alphabet[v & 63]};
    }
    return table;
}();

// Four characters for three bytes.
inline void EncodeBase64Triple(const uint8_t* in, uint8_t* out) {
    const uint32_t v = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    std::memcpy(out, kBase64Pairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kBase64Pairs[v & 0xFFF].data(), 2);
}

// Four characters for the last one or two bytes: they are filled up with
// zero bytes and the characters that stand for no input become "=".
inline void EncodeBase64Tail(const uint8_t* in, uint32_t count, uint8_t* out) {
    const uint8_t filled[3] = {in[0], count > 1 ? in[1] : uint8_t{0}, 0};
    EncodeBase64Triple(filled, out);
    out[3] = kBase64PadChar;
    if (count == 1) {
        out[2] = kBase64PadChar;
    }
}

}  // namespace qvmime
