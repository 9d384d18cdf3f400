// The memory sink: collects everything written in blocks that grow with the
// output up to 64000 bytes (see BinaryDataList::Append); once it holds a
// mebibyte, in blocks of 4 MiB of large storage: a large output costs one
// allocation and, read out, one copy per 4 MiB.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/binary_data_list.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMELibBufferOutputStream : public MIMELibOutputStream {
public:
    // The block size once the output is large: 4 MiB of storage, slack
    // included.
    static constexpr uint32_t kLargeOutput = uint32_t{1} << 20;
    static constexpr uint32_t kLargeBlockSize = (uint32_t{4} << 20) - BinaryData::kSlack;

    MIMELibBufferOutputStream() = default;
    // Counts what was copied into the last block, so that it is wiped too.
    ~MIMELibBufferOutputStream() override;
    MIMELibBufferOutputStream(const MIMELibBufferOutputStream&) = delete;
    MIMELibBufferOutputStream& operator=(const MIMELibBufferOutputStream&) = delete;

    uint32_t Close() override { return 1; }
    // Always 0, except ERROR_NOT_ENOUGH_MEMORY (8) when the total would reach
    // 4 GiB: the count is 32-bit and must never wrap. The bytes are packed
    // as BinaryDataList::Append packs them; a write that fits in the last
    // block costs one comparison and the copy: no lock, no allocation.
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;
    // The free storage of the last block, up to where its pages are given
    // ahead (so a stage decodes straight into the block); null when there
    // is no block yet or it is full. Commit counts like Write.
    uint8_t* Room(uint32_t most, uint32_t* room) override;
    void Commit(uint32_t n) override {
        cursor_ += n;
        room_ -= n;
    }
    // With a buffer: copies min(total, *length) bytes from the start, sets
    // *length to the total and returns the bytes copied. Without one: sets
    // *length to the total and returns 0. Held bodies are made in their
    // places.
    virtual uint32_t CopyOut(uint8_t* buffer, uint32_t* length);

    // From now on the sink takes the bodies offered to Hold, which then
    // count in the total at their place in the output.
    void HoldBodies() { holdsBodies_ = true; }
    // Takes the body when HoldBodies was called and the total stays below
    // 4 GiB.
    bool Hold(std::unique_ptr<HeldBody>& body) override;

    uint32_t GetTotalSize();
    // The written bytes' blocks, complete (held bodies are not in them);
    // the next write finds the last block anew.
    BinaryDataList& blocks();

private:
    // Kept out of line, so that the common write saves no registers.
    [[gnu::noinline]] uint32_t WriteNewBlock(const uint8_t* data, uint32_t length);
    // Gives the last block the length of what was copied into it.
    void SyncLastBlock();
    void ArmLastBlock();

    // A held body and the number of written bytes before it.
    struct HeldPiece {
        uint64_t after;
        std::unique_ptr<HeldBody> body;
    };

    BinaryDataList blocks_;
    uint64_t written_ = 0;  // bytes counted into the blocks' lengths
    std::vector<HeldPiece> held_;
    uint64_t heldBytes_ = 0;
    bool holdsBodies_ = false;
    // The free storage of the last block that writes fill directly, while it
    // lasts and the total stays below 4 GiB; null and 0 when not armed.
    BinaryData* lastBlock_ = nullptr;
    uint8_t* cursor_ = nullptr;
    uint64_t room_ = 0;
    // In a large last block, where the storage given ahead of the writes
    // ends (platform::PrepareForWrite); room_ stops there.
    static constexpr uint64_t kPrepareAhead = uint64_t{1} << 20;
    uint8_t* prepared_ = nullptr;
};

}  // namespace qvmime
