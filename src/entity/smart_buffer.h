// SmartBuffer: the text an entity's parser has been given but not consumed
// yet. A piece handed to an empty buffer is used in place (borrowed); bytes
// are copied only when they must wait for a later piece.
//
// Out of memory: Append and MakeOwned allocate before they change anything,
// so a std::bad_alloc leaves the buffer as it was.
#pragma once

#include <cstdint>

namespace qvmime {

class SmartBuffer {
public:
    SmartBuffer() = default;
    SmartBuffer(const SmartBuffer&) = delete;
    SmartBuffer& operator=(const SmartBuffer&) = delete;
    virtual ~SmartBuffer();

    // Null bytes or n = 0 do nothing. An empty buffer borrows the caller's
    // block (no copy); otherwise the bytes are copied after the ones held,
    // consumed ones included, and position() stays where it was.
    void Append(const uint8_t* bytes, uint32_t n);
    uint32_t Remaining() const { return length_ - position_; }
    // The first unconsumed byte, or null when there is no block.
    const uint8_t* Current() const { return data_ ? data_ + position_ : nullptr; }
    // False (and nothing changes) when fewer than n bytes remain.
    bool Advance(uint32_t n);
    // Copies a borrowed block whole into storage of the buffer's own, so that
    // it outlives the caller's piece; an own block is left as it is.
    void MakeOwned();
    // Gives the storage back; the buffer is empty afterwards.
    void Reset();

    uint32_t length() const { return length_; }
    uint32_t position() const { return position_; }
    bool owned() const { return owned_; }

private:
    const uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t position_ = 0;
    bool owned_ = false;
};

}  // namespace qvmime
