// HeldText: bytes kept until it is known where they go, appended in any
// pieces and handed on once, in order. Up to kMemoryBound bytes are kept in
// memory. Past the bound they go on in memory too, in blocks of the bound,
// unless a folder was given: then the bytes held so far and all that follow
// go into a scratch file of that folder (created exclusively, written and
// read back through the handle of that create only, gone once closed), and
// the memory held stays one block of the bound.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace qvmime {

class TemporaryFolder;

class HeldText {
public:
    // Receives the bytes handed on; returns 0 or a code, which stops it.
    using Writer = uint32_t (*)(void* context, const uint8_t* data, uint32_t length);

    static constexpr uint32_t kMemoryBound = 64 * 1024;

    HeldText() = default;
    ~HeldText() { Drop(); }
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;

    // Where bytes past the bound go from now on: a scratch file of folder
    // (not owned: it must outlive the file) or, null, memory.
    void SpillInto(TemporaryFolder* folder) { folder_ = folder; }

    // Keeps the bytes. Returns 0, ERROR_NOT_ENOUGH_MEMORY (8) (what was kept
    // before stays), or the code of making or writing the scratch file: the
    // text is then incomplete, and Append and Deliver return that code until
    // Drop.
    [[nodiscard]] uint32_t Append(const uint8_t* data, uint32_t length);

    // Hands every byte kept to write, in order, and holds nothing after. All
    // the bytes come in one write while they are in memory in one block;
    // otherwise in writes of at most kMemoryBound bytes. Nothing to hand on
    // makes no write. Returns 0 or the first code of write or of reading the
    // file back (what is left is dropped then too).
    [[nodiscard]] uint32_t Deliver(Writer write, void* context);

    // Lets go of everything: the memory is freed and the scratch file closed,
    // which removes it. Never throws.
    void Drop() noexcept;

    // Whether bytes went into a scratch file.
    bool spilled() const { return file_ != platform::kInvalidFile; }
    // Bytes held in memory, in full blocks and the one being filled.
    size_t memoryHeld() const;

private:
    // The block being filled is full: into the blocks in memory, or written
    // to the scratch file (made on first need), which keeps the block for
    // the bytes that follow.
    uint32_t SealBlock();
    uint32_t DeliverFile(Writer write, void* context);

    TemporaryFolder* folder_ = nullptr;
    using Block = std::vector<uint8_t>;
    std::vector<Block> blocks_;  // full blocks in memory, oldest first
    Block block_;                // the block being filled
    platform::FileHandle file_ = platform::kInvalidFile;
    uint32_t failure_ = 0;  // of the scratch file, once it failed
};

}  // namespace qvmime
