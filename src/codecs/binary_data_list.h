// BinaryDataList: a locked list of byte blocks that it owns. Append packs
// written data into blocks of 64000 bytes (plus slack) so that collecting a
// large output never copies what was written before.
#pragma once

#include <cstdint>

#include "codecs/binary_data.h"
#include "headers/object_list.h"

namespace qvmime {

class BinaryDataList : public ObjectList {
public:
    static constexpr uint32_t kBlockSize = 64000;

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
    // Packs the bytes into the last block while it has more room than n,
    // else into a new block of kBlockSize (or n) bytes plus slack. Fails
    // (returns false, stores nothing) for null bytes and when the total would
    // reach 4 GiB; WouldOverflow tells the second case apart.
    bool Append(const void* bytes, uint32_t n);
    bool WouldOverflow(uint32_t n);
    BinaryData* FindMatching(const BinaryData& key);

private:
    void DestroyNode(Node* node);
    uint64_t total_ = 0;  // bytes added through the list, so the 4 GiB check costs nothing
};

}  // namespace qvmime
