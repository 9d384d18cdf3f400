/*
 * Holds one decoded body in a single tagged word, which is empty, a sink pointer or a block of
 * bytes. Start takes the sink, Settle may swap it for a compact block once the body has ended, and
 * the readers work on either form. Reset frees whichever is held.
 */
#include "entity/decoded_memory_body.h"

#include <cstring>
#include <new>

#include "base/binary_data.h"

namespace qvmime {

void DecodedMemoryBody::Start(MIMELibBufferOutputStream* sink) {
    Reset();
    bits_ = reinterpret_cast<uintptr_t>(sink);
}

uint32_t DecodedMemoryBody::bytesLength() const {
    uint32_t length = 0;
    std::memcpy(&length, block(), sizeof length);
    return length;
}

void DecodedMemoryBody::Settle() noexcept {
    MIMELibBufferOutputStream* collected = sink();
    // Null both when nothing is held and when the bytes already stand alone, so a second call
    // changes nothing.
    if (collected == nullptr) return;
    BinaryDataList& blocks = collected->blocks();
    const uint32_t total = collected->GetTotalSize();
    if (total == 0) {
        Reset();
        return;
    }
    // One block only: the body is written back in the same single piece.
    if (blocks.count() != 1 || total > kSmallBody) return;
    // A 10-byte body takes 14 bytes, 4 of them for the length.
    auto* bytes = new (std::nothrow) uint8_t[sizeof total + total];
    if (bytes == nullptr) return;
    std::memcpy(bytes, &total, sizeof total);
    std::memcpy(bytes + sizeof total, blocks.GetAt(0)->storage(), total);
    // Must follow the copy, since it frees the sink's blocks, and precede the new value of bits_,
    // from which it tells what to free.
    Reset();
    bits_ = reinterpret_cast<uintptr_t>(bytes) | kBytesTag;
}

void DecodedMemoryBody::Reset() noexcept {
    if (IsBytes()) {
        uint8_t* bytes = block();
        WipeBytes(bytes, static_cast<uint32_t>(sizeof(uint32_t)) + bytesLength());
        delete[] bytes;
    } else if (MIMELibBufferOutputStream* collected = sink()) {
        collected->Close();
        delete collected;
    }
    bits_ = 0;
}

uint32_t DecodedMemoryBody::CopyOut(uint8_t* buffer, uint32_t* length) {
    if (MIMELibBufferOutputStream* collected = sink()) return collected->CopyOut(buffer, length);
    const uint32_t total = IsBytes() ? bytesLength() : 0;
    if (buffer == nullptr) {
        *length = total;
        return 0;
    }
    // With room for 100 of 300 bytes, 100 are copied and returned while *length becomes 300.
    const uint32_t copied = *length < total ? *length : total;
    if (copied != 0) std::memcpy(buffer, block() + sizeof total, copied);
    *length = total;
    return copied;
}

uint32_t DecodedMemoryBody::PieceCount() {
    if (MIMELibBufferOutputStream* collected = sink()) return collected->blocks().count();
    return IsBytes() ? 1 : 0;
}

const uint8_t* DecodedMemoryBody::Piece(uint32_t index, uint32_t* length) {
    if (MIMELibBufferOutputStream* collected = sink()) {
        BinaryData* piece = collected->blocks().GetAt(index);
        *length = piece != nullptr ? piece->length() : 0;
        return piece != nullptr ? piece->storage() : nullptr;
    }
    *length = IsBytes() && index == 0 ? bytesLength() : 0;
    // Points into the held block, so it is valid only until Reset or Start.
    return *length != 0 ? block() + sizeof(uint32_t) : nullptr;
}

}  // namespace qvmime
