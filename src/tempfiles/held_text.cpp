#include "tempfiles/held_text.h"

#include <algorithm>
#include <new>

#include "base/result_codes.h"
#include "tempfiles/temporary_folder.h"

namespace qvmime {

uint32_t HeldText::Append(const uint8_t* data, uint32_t length) {
    if (failure_ != 0) return failure_;
    try {
        while (length > 0) {
            if (block_.size() == kMemoryBound) {
                const uint32_t code = SealBlock();
                if (code != 0) return code;
            }
            const uint32_t take = std::min<uint32_t>(length, kMemoryBound - static_cast<uint32_t>(block_.size()));
            // The first block grows twice as large each time, but never past
            // the bound (reserve takes exactly what it is asked for); a text
            // longer than that is long, and the next blocks are made whole.
            const size_t needed = block_.size() + take;
            if (needed > block_.capacity()) {
                const size_t grown = blocks_.empty() ? std::max(needed, 2 * block_.capacity()) : kMemoryBound;
                block_.reserve(std::min<size_t>(kMemoryBound, grown));
            }
            block_.insert(block_.end(), data, data + take);
            data += take;
            length -= take;
        }
    } catch (const std::bad_alloc&) {
        return codes::kNotEnoughMemory;
    }
    return 0;
}

uint32_t HeldText::SealBlock() {
    if (folder_ == nullptr) {
        blocks_.emplace_back();  // may throw: nothing has changed then
        blocks_.back().swap(block_);
        return 0;
    }
    // A file that could not be made or written holds a part of the text
    // only: the text is failed for good.
    if (file_ == platform::kInvalidFile) {
        platform::FileHandle made = platform::kInvalidFile;
        failure_ = folder_->NewScratchFile(&made);
        if (failure_ != 0) return failure_;
        file_ = made;
    }
    failure_ = platform::WriteToFile(file_, block_.data(), static_cast<uint32_t>(block_.size()));
    if (failure_ != 0) return failure_;
    block_.clear();  // its storage takes the bytes that follow
    return 0;
}

uint32_t HeldText::Deliver(Writer write, void* context) {
    uint32_t code = failure_;
    if (code == 0 && file_ != platform::kInvalidFile) {
        code = DeliverFile(write, context);
    } else if (code == 0) {
        // Each block goes as soon as it is handed on, so that the text and
        // what it becomes are not held whole at once.
        for (Block& block : blocks_) {
            code = write(context, block.data(), static_cast<uint32_t>(block.size()));
            Block().swap(block);
            if (code != 0) break;
        }
        if (code == 0 && !block_.empty()) {
            code = write(context, block_.data(), static_cast<uint32_t>(block_.size()));
        }
    }
    Drop();
    return code;
}

// The last bytes join the file, which is then read back into the block's
// storage a block at a time.
uint32_t HeldText::DeliverFile(Writer write, void* context) {
    uint32_t code = block_.empty() ? 0 : SealBlock();
    if (code == 0) code = platform::RewindFile(file_);
    if (code != 0) return code;
    try {
        block_.resize(kMemoryBound);
    } catch (const std::bad_alloc&) {
        return codes::kNotEnoughMemory;
    }
    for (;;) {
        uint32_t got = 0;
        code = platform::ReadFromFile(file_, block_.data(), kMemoryBound, &got);
        if (code != 0 || got == 0) return code;
        code = write(context, block_.data(), got);
        if (code != 0) return code;
    }
}

size_t HeldText::memoryHeld() const {
    size_t held = block_.capacity();
    for (const Block& block : blocks_) held += block.capacity();
    return held;
}

void HeldText::Drop() noexcept {
    std::vector<Block>().swap(blocks_);
    Block().swap(block_);
    platform::CloseFile(file_);
    file_ = platform::kInvalidFile;
    failure_ = 0;
}

}  // namespace qvmime
