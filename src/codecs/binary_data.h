// BinaryData: an owned, growable block of bytes. Storage grows to exactly the
// needed size plus 20 bytes and is zero-filled before it is given back.
//
// Out of memory: growing throws std::bad_alloc before anything changes, so
// the block keeps its old content.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace qvmime {

class BinaryData {
public:
    // Sizes from here on are refused: the size plus the slack would not fit
    // in 32 bits.
    static constexpr uint32_t kSizeLimit = 0xFFFFFFECu;
    static constexpr uint32_t kSlack = 20;

    BinaryData() = default;
    BinaryData(const void* bytes, uint32_t n);
    BinaryData(const BinaryData& other);
    BinaryData& operator=(const BinaryData& other) = delete;
    virtual ~BinaryData();

    bool SetLength(uint32_t n);
    bool Reserve(uint32_t n);
    bool Append(const void* bytes, uint32_t n);
    // Appends n bytes that fit in the storage already there (n less than
    // capacity() - length()): no allocation, no checks; for callers that
    // append many small pieces.
    void AppendWithinCapacity(const uint8_t* bytes, uint32_t n) {
        uint8_t* at = storage_ + length_;
        if (n <= kShortCopy) {
            for (uint32_t i = 0; i < n; ++i) at[i] = bytes[i];
        } else {
            std::memcpy(at, bytes, n);
        }
        length_ += n;
    }
    BinaryData& AppendByte(uint8_t b);
    BinaryData& AssignByte(uint8_t b);
    bool TakeFrom(BinaryData& source);
    bool Equals(const BinaryData& other) const;
    // The content followed by one (two) zero bytes; null without storage.
    const char* AsString();
    const WideChar* AsWideString();

    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    uint8_t* storage() { return storage_; }
    const uint8_t* storage() const { return storage_; }

private:
    // Pieces up to this size are copied byte by byte: cheaper than a call.
    static constexpr uint32_t kShortCopy = 8;
    void Replace(uint32_t newCapacity, uint32_t keep);
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint8_t* storage_ = nullptr;
};

}  // namespace qvmime
