// BinaryDataList: a locked list of byte blocks that it owns. Append packs
// written data into blocks that grow with the output up to 64000 bytes (plus
// slack), so that collecting a large output never copies what was written
// before and a small output holds little more than its bytes.
#pragma once

#include <cstdint>

#include "base/binary_data.h"
#include "base/object_list.h"

namespace qvmime {

class BinaryDataList : public ObjectList {
public:
    // The largest block Append makes for small writes, and the smallest.
    static constexpr uint32_t kBlockSize = 64000;
    static constexpr uint32_t kFirstBlockSize = 256;

    BinaryDataList() = default;
    ~BinaryDataList() override;

    bool AppendCopies(BinaryDataList& other);
    bool AddTaken(BinaryData& block);
    bool AddCopy(const void* bytes, uint32_t n);
    bool RemoveMatching(const BinaryData& key);
    bool RemoveAt(uint32_t index);
    bool RemoveAll();
    // The block stays the list's; changing its length through the pointer
    // is not seen by the 4 GiB check of Append.
    BinaryData* GetAt(uint32_t index) { return static_cast<BinaryData*>(ObjectList::GetAt(index)); }
    // The sum of the blocks' lengths.
    uint32_t GetTotalSize();
    bool CopyTo(void* buffer, uint32_t size);
    bool GetAll(BinaryData& block);
    // Packs the bytes into the room left in the last block (its slack
    // included) and the rest into a new block twice as large as the last
    // one, at least kFirstBlockSize and at most kBlockSize bytes, or as large
    // as the rest when that is more; the new block gets the slack of
    // BinaryData. So every block but the last is full, the room left in the
    // last is at most twice the bytes held (at least kFirstBlockSize, at
    // most kBlockSize) plus 20, and small writes in a row cost an allocation
    // only when a block is full. Earlier output is never copied. Fails
    // (returns false, stores nothing) for null bytes and when the total
    // would reach 4 GiB; WouldOverflow tells the second case apart. Out of
    // memory throws before anything changes.
    bool Append(const void* bytes, uint32_t n);
    // The same, with a new block of at least blockSize bytes (plus slack)
    // instead of the growing size: for writers that know their output is
    // large.
    bool Append(const void* bytes, uint32_t n, uint32_t blockSize);
    bool WouldOverflow(uint32_t n);
    BinaryData* FindMatching(const BinaryData& key);

private:
    void DestroyNode(Node* node);
    uint64_t total_ = 0;  // bytes added through the list, so the 4 GiB check costs nothing
};

}  // namespace qvmime
