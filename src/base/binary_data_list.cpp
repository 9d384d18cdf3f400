/*
 * Keeps written bytes as an ordered chain of heap blocks and gives them back singly or joined into
 * one buffer. The nodes hold plain pointers, so the code here creates and deletes the blocks while
 * ObjectList handles the links. A new block belongs to a unique_ptr until a node points at it.
 * total_ follows additions and removals for the 4 GiB check, whereas GetTotalSize adds up the
 * blocks themselves.
 */
#include "base/binary_data_list.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qvmime {

namespace {

// 64 bits wide, so that total_ + n cannot wrap before it is compared. A sum of exactly 4 GiB is
// refused, because it would not fit the 32-bit sizes handed out.
constexpr uint64_t kTotalLimit = uint64_t{1} << 32;

}  // namespace

// The blocks have to go here: the base destructor frees only the nodes.
BinaryDataList::~BinaryDataList() { RemoveAll(); }

// Out of memory: the block is made first and owned by a unique_ptr until the
// node holding it exists, so a throw leaves the list as it was.
bool BinaryDataList::AddTaken(BinaryData& block) {
    platform::LockHolder hold(lock());
    auto taken = std::make_unique<BinaryData>();
    // Linked while still empty: if the node cannot be allocated, the caller's block has not been
    // touched.
    AppendNode(taken.get());
    taken->TakeFrom(block);
    total_ += taken->length();
    taken.release();
    return true;
}

bool BinaryDataList::AddCopy(const void* bytes, uint32_t n) {
    platform::LockHolder hold(lock());
    auto copy = std::make_unique<BinaryData>(bytes, n);
    AppendNode(copy.get());
    total_ += copy->length();
    copy.release();
    return true;
}

bool BinaryDataList::AppendCopies(BinaryDataList& other) {
    const uint32_t n = other.count();
    // The count was read once before the loop, so a list appended to itself doubles instead of
    // growing without end.
    for (uint32_t i = 0; i < n; ++i) {
        BinaryData* block = other.GetAt(i);
        if (block == nullptr) continue;
        if (!AddCopy(block->storage(), block->length())) return false;
    }
    return true;
}

void BinaryDataList::DestroyNode(Node* node) {
    auto* block = static_cast<BinaryData*>(node->element);
    // A length changed through GetAt is not in total_, so the subtraction stops at zero. With
    // total_ at 10 and a block grown to 30 it takes off 10; a wrapped value would make Append
    // refuse everything.
    total_ -= block->length() <= total_ ? block->length() : total_;
    UnlinkNode(node);
    delete block;
}

bool BinaryDataList::RemoveMatching(const BinaryData& key) {
    platform::LockHolder hold(lock());
    for (Node* node = head(); node != nullptr; node = node->next) {
        if (static_cast<BinaryData*>(node->element)->Equals(key)) {
            // The node is freed here, so the loop must not go on to its next pointer; later equal
            // blocks stay.
            DestroyNode(node);
            return true;
        }
    }
    return false;
}

bool BinaryDataList::RemoveAt(uint32_t index) {
    platform::LockHolder hold(lock());
    if (index >= count()) return false;
    Node* node = head();
    for (uint32_t i = 0; i < index; ++i) node = node->next;
    DestroyNode(node);
    return true;
}

bool BinaryDataList::RemoveAll() {
    platform::LockHolder hold(lock());
    for (Node* node = head(); node != nullptr; node = node->next) delete static_cast<BinaryData*>(node->element);
    ReleaseNodes();
    total_ = 0;
    return true;
}

uint32_t BinaryDataList::GetTotalSize() {
    platform::LockHolder hold(lock());
    uint32_t total = 0;
    for (Node* node = head(); node != nullptr; node = node->next) total += static_cast<BinaryData*>(node->element)->length();
    return total;
}

bool BinaryDataList::CopyTo(void* buffer, uint32_t size) {
    platform::LockHolder hold(lock());
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t left = size;
    for (Node* node = head(); node != nullptr && left > 0; node = node->next) {
        const auto* block = static_cast<BinaryData*>(node->element);
        // Stops at the buffer's end, even inside a block: blocks of 5 and 4 bytes with a size of 7
        // give 5 and then 2.
        const uint32_t n = block->length() < left ? block->length() : left;
        if (n > 0) std::memcpy(out, block->storage(), n);
        out += n;
        left -= n;
    }
    return true;
}

bool BinaryDataList::GetAll(BinaryData& block) {
    // Held across both steps, so the size and the copied bytes agree; the calls inside take the
    // re-entrant lock again.
    platform::LockHolder hold(lock());
    if (!block.SetLength(GetTotalSize())) return false;
    if (block.length() > 0) CopyTo(block.storage(), block.length());
    return true;
}

bool BinaryDataList::WouldOverflow(uint32_t n) {
    platform::LockHolder hold(lock());
    return total_ + n >= kTotalLimit;
}

bool BinaryDataList::Append(const void* bytes, uint32_t n) { return Append(bytes, n, 0); }

bool BinaryDataList::Append(const void* bytes, uint32_t n, uint32_t blockSize) {
    if (n == 0) return true;
    if (bytes == nullptr) return false;
    platform::LockHolder hold(lock());
    if (total_ + n >= kTotalLimit) return false;
    const auto* data = static_cast<const uint8_t*>(bytes);
    BinaryData* last = tail() != nullptr ? static_cast<BinaryData*>(tail()->element) : nullptr;
    uint32_t room = 0;
    if (last != nullptr) {
        // A block's length stays below the size limit of BinaryData.
        const uint32_t usable = std::min(last->capacity(), BinaryData::kSizeLimit - 1);
        room = usable > last->length() ? usable - last->length() : 0;
    }
    if (n <= room) {
        last->Append(data, n);
        total_ += n;
        return true;
    }
    // The new block is made and linked before a byte is stored, so running
    // out of memory leaves the list as it was.
    const uint32_t rest = n - room;
    if (rest >= BinaryData::kSizeLimit) return false;
    // Growth follows the blocks, not a count of the bytes, so it holds also
    // for writes that fill the last block directly.
    const uint64_t twiceLast = last != nullptr ? uint64_t{2} * last->capacity() : 0;
    // Without a last block this gives 256; a last capacity of 1000 gives 2000, and one of 40000
    // gives 64000.
    const auto grown = static_cast<uint32_t>(std::clamp<uint64_t>(twiceLast, kFirstBlockSize, kBlockSize));
    auto block = std::make_unique<BinaryData>();
    block->Reserve(std::max({rest, grown, std::min(blockSize, BinaryData::kSizeLimit - 1)}));
    AppendNode(block.get());
    if (room > 0) last->Append(data, room);
    block.release()->Append(data + room, rest);
    total_ += n;
    return true;
}

BinaryData* BinaryDataList::FindMatching(const BinaryData& key) {
    platform::LockHolder hold(lock());
    for (Node* node = head(); node != nullptr; node = node->next) {
        auto* block = static_cast<BinaryData*>(node->element);
        if (block->Equals(key)) return block;
    }
    return nullptr;
}

}  // namespace qvmime
