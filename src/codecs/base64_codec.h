// Base64Codec: base64 on whole memory buffers, for encoded words. One codec
// serves one Encode or one Decode and is destroyed right after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/binary_data.h"

namespace qvmime {

class Base64Codec {
public:
    Base64Codec() = default;
    Base64Codec(const Base64Codec&) = delete;
    Base64Codec& operator=(const Base64Codec&) = delete;
    ~Base64Codec();

    // The base64 text of n bytes on one line (no line breaks, "=" padding),
    // NUL-terminated and held by the codec until it is destroyed; null when n
    // is 0. Throws std::bad_alloc when out of memory.
    const char* Encode(const void* data, uint32_t n);
    // Makes result hold the bytes of the NUL-terminated text (an empty
    // result for a null or empty text). BEL, BS, TAB, LF, VT, FF, CR and
    // SPACE are left out; a character with its high bit set counts as the
    // same character without it; "=" in third or fourth place ends a group
    // early; a last group of two or three characters gives one or two bytes.
    // Never rejects its input. Throws std::bad_alloc when out of memory.
    void Decode(const char* text, BinaryData& result);

private:
    struct Buffer {
        uint8_t* bytes = nullptr;
        size_t capacity = 0;
        size_t length = 0;
        // Room for more than n bytes, all zero, length 0.
        void Prepare(size_t n);
    };

    Buffer input_;   // the data to encode; the decoded bytes
    Buffer output_;  // the encoded text; the cleaned text to decode
};

}  // namespace qvmime
