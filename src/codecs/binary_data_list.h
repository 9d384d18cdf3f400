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
    BinaryData* GetAt(uint32_t index) { return static_cast<BinaryData*>(ObjectList::GetAt(index)); }
    uint32_t GetTotalSize();
    bool CopyTo(void* buffer, uint32_t size);
    bool GetAll(BinaryData& block);
    // Fails (returns false, stores nothing) when the total would reach 4 GiB.
    bool Append(const void* bytes, uint32_t n);
    BinaryData* FindMatching(const BinaryData& key);

private:
    uint64_t total_ = 0;  // kept so GetTotalSize and the 4 GiB check cost nothing
};

}  // namespace qvmime
