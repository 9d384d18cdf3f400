#include "sinks/buffer_output_stream.h"

namespace qvmime {

namespace {

constexpr uint32_t kErrorNotEnoughMemory = 8;

}  // namespace

uint32_t MIMELibBufferOutputStream::Write(const uint8_t* data, uint32_t length, uint32_t /*end*/) {
    if (length == 0) return 0;
    // The collected size is a 32-bit count: a write that would take it to
    // 4 GiB is refused whole rather than stored with a wrapped length.
    if (blocks_.WouldOverflow(length)) return kErrorNotEnoughMemory;
    blocks_.Append(data, length);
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
