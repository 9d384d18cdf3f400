// DecodedMemoryBody: the body of a leaf decoded into memory. A memory sink
// collects it while it is read; once it has ended, an empty body keeps
// nothing and a small one that fits in the sink's first block keeps its
// bytes alone, in one block of its exact size, so that a message of many
// small parts holds little more than its bytes. Eight bytes.
#pragma once

#include <cstdint>

#include "sinks/buffer_output_stream.h"

namespace qvmime {

class DecodedMemoryBody {
public:
    // Bodies up to this size are kept alone once read.
    static constexpr uint32_t kSmallBody = 4096;

    DecodedMemoryBody() = default;
    ~DecodedMemoryBody() { Reset(); }
    DecodedMemoryBody(const DecodedMemoryBody&) = delete;
    DecodedMemoryBody& operator=(const DecodedMemoryBody&) = delete;

    // A new body: sink (owned from now on) collects it; what was held goes.
    void Start(MIMELibBufferOutputStream* sink);
    // The sink while the body is collected or when it stayed; null once
    // the body was kept alone, or when there is none.
    MIMELibBufferOutputStream* sink() const { return IsBytes() ? nullptr : reinterpret_cast<MIMELibBufferOutputStream*>(bits_); }
    // The body has ended: see above. Keeps the sink when memory is short.
    void Settle() noexcept;
    // Gives back what is held (bytes wiped first).
    void Reset() noexcept;

    // As MIMELibBufferOutputStream::CopyOut; an empty body has 0 bytes.
    uint32_t CopyOut(uint8_t* buffer, uint32_t* length);
    // The body in pieces, in order (none for an empty body): the sink's
    // blocks, or the bytes kept alone as one piece.
    uint32_t PieceCount();
    const uint8_t* Piece(uint32_t index, uint32_t* length);

private:
    // The low bit tells bytes kept alone (a block of their 32-bit length
    // and then the bytes) from a sink; both are aligned far beyond it.
    static constexpr uintptr_t kBytesTag = 1;
    bool IsBytes() const { return (bits_ & kBytesTag) != 0; }
    uint8_t* block() const { return reinterpret_cast<uint8_t*>(bits_ & ~kBytesTag); }
    uint32_t bytesLength() const;

    uintptr_t bits_ = 0;
};

}  // namespace qvmime
