// Helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvmime_fuzz {

// Piece sizes drawn from the input itself: a generator seeded with a hash of
// the input, so that every mutation also moves the cuts. Sizes are mostly
// small (1 to 16 bytes, where the state machines split their tokens) with
// some long ones.
class Cuts {
public:
    Cuts(const uint8_t* data, size_t size) {
        state_ = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001b3ull;
    }
    size_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t r = static_cast<uint32_t>(state_ >> 33);
        if (r % 8 == 0) return 1 + (r >> 3) % 4096;
        return 1 + (r >> 3) % 16;
    }
    // Ascending cut positions strictly inside [0, size).
    std::vector<size_t> Positions(size_t size) {
        std::vector<size_t> positions;
        for (size_t at = Next(); at < size; at += Next()) positions.push_back(at);
        return positions;
    }

private:
    uint64_t state_;
};

// A broken property is a crash of the target, with both sides shown.
inline void Require(bool holds, const char* what, const std::string& one = {}, const std::string& other = {}) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n--- one\n%s\n--- other\n%s\n", what, one.c_str(), other.c_str());
    std::abort();
}

}  // namespace qvmime_fuzz
