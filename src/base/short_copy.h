// CopyBytes: memcpy for the many short pieces of decoders and sinks, where
// a library call and its size dispatch cost more than the copy.
#pragma once

#include <cstdint>
#include <cstring>

namespace qvmime {

// Copies n bytes (the ranges do not overlap). Pieces up to 16 bytes are two
// fixed-size copies that may overlap each other, which branch less than a
// loop; longer ones go to memcpy.
inline void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
        if (n == 0) return;
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else {
        std::memcpy(to, from, n);
    }
}

}  // namespace qvmime
