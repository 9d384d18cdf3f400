// The memory sink: collects everything written in blocks that grow with the
// output up to 64000 bytes (see BinaryDataList::Append).
#pragma once

#include "codecs/binary_data_list.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMELibBufferOutputStream : public MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    // Always 0, except ERROR_NOT_ENOUGH_MEMORY (8) when the total would reach
    // 4 GiB: the count is 32-bit and must never wrap. The bytes are packed
    // as BinaryDataList::Append packs them; a write that fits in the last
    // block costs no lock and no allocation.
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;
    // With a buffer: copies min(total, *length) bytes from the start, sets
    // *length to the total and returns the bytes copied. Without one: sets
    // *length to the total and returns 0.
    virtual uint32_t CopyOut(uint8_t* buffer, uint32_t* length);

    uint32_t GetTotalSize() { return blocks_.GetTotalSize(); }
    BinaryDataList& blocks() { return blocks_; }

private:
    BinaryDataList blocks_;
    uint64_t written_ = 0;  // bytes taken by Write, for the 4 GiB check
};

}  // namespace qvmime
