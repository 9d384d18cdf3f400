// HeldBody: a piece of output that a memory sink keeps as the means to make
// its bytes rather than the bytes themselves. A body taken from a caller's
// buffer is then not copied into the sink and out again: each read of the
// sink makes it straight into the reader's buffer, in one pass.
#pragma once

#include <cstdint>
#include <cstring>

namespace qvmime {

class HeldBody {
public:
    virtual ~HeldBody() = default;
    // The number of bytes it stands for.
    virtual uint32_t size() const = 0;
    // Writes its first min(room, size()) bytes to out.
    virtual void MakeFront(uint8_t* out, uint32_t room) const = 0;
};

// Bytes as they are, read from memory that outlives the holder.
class HeldBytes : public HeldBody {
public:
    HeldBytes(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
    uint32_t size() const override { return length_; }
    void MakeFront(uint8_t* out, uint32_t room) const override {
        if (room > length_) room = length_;
        if (room > 0) std::memcpy(out, data_, room);
    }

private:
    const uint8_t* data_;
    uint32_t length_;
};

}  // namespace qvmime
