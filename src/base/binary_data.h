// BinaryData: an owned, growable block of bytes. Storage grows to exactly the
// needed size plus 20 bytes and is zero-filled before it is given back.
// Storage of platform::kLargeStorageSize bytes or more comes from the
// platform's large storage, whose bytes read as zero until written: only
// what may have been written is wiped and copied.
//
// Out of memory: growing throws std::bad_alloc before anything changes, so
// the block keeps its old content.
#pragma once

#include <cstdint>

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
    // Bytes up to end (at most the capacity) may have been stored through
    // storage() beyond the length: they are wiped with the rest.
    void NoteStored(uint32_t end) { MarkWritten(end < capacity_ ? end : capacity_); }
    const uint8_t* storage() const { return storage_; }

private:
    void Replace(uint32_t newCapacity, uint32_t keep);
    // The bytes from the start of the storage that may differ from zero:
    // all of it for small storage.
    uint32_t DirtyBytes() const;
    void MarkWritten(uint32_t n) {
        if (n > written_) written_ = n;
    }
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint32_t written_ = 0;  // the most bytes from the start ever content (or its terminator)
    uint8_t* storage_ = nullptr;
};

// Zero-fills bytes that are about to be given back (the stores are kept
// even though nothing reads them again).
void WipeBytes(uint8_t* bytes, uint32_t n);

}  // namespace qvmime
