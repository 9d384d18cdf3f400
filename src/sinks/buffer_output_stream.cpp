#include "sinks/buffer_output_stream.h"

namespace qvmime {

namespace {

constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint64_t kTotalLimit = uint64_t{1} << 32;

}  // namespace

uint32_t MIMELibBufferOutputStream::Write(const uint8_t* data, uint32_t length, uint32_t /*end*/) {
    if (length == 0) return 0;
    // The collected size is a 32-bit count: a write that would take it to
    // 4 GiB is refused whole rather than stored with a wrapped length.
    if (written_ + length >= kTotalLimit) return kErrorNotEnoughMemory;
    if (data == nullptr) return 0;
    // Decoders write many small pieces (an escape, a run between two). One
    // entity tree is used by one thread at a time, so filling the last block
    // needs no lock; only a new block goes through the list.
    const ObjectList::Node* last = blocks_.tail();
    auto* block = last != nullptr ? static_cast<BinaryData*>(last->element) : nullptr;
    if (block != nullptr && block->capacity() - block->length() > length) {
        block->AppendWithinCapacity(data, length);
    } else if (!blocks_.Append(data, length)) {
        return 0;
    }
    written_ += length;
    return 0;
}

uint32_t MIMELibBufferOutputStream::CopyOut(uint8_t* buffer, uint32_t* length) {
    if (length == nullptr) return 0;
    const uint32_t total = blocks_.GetTotalSize();
    if (buffer == nullptr) {
        *length = total;
        return 0;
    }
    const uint32_t n = total < *length ? total : *length;
    blocks_.CopyTo(buffer, n);
    *length = total;
    return n;
}

}  // namespace qvmime
