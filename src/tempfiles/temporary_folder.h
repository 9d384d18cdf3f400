// TemporaryFolder: the folder on disk that holds an entity's decoded part
// files. A generated folder lies under the system's temporary directory,
// is created exclusively and is deleted with everything in it when its owner
// goes; a folder given by the caller is never deleted.
#pragma once

#include <memory>

#include "base/heap_string.h"
#include "platform/platform.h"

namespace qvmime {

class TemporaryFolder {
public:
    // An owned folder ("qv" + hex digits) that is generated and created on
    // first need: path(), GetPath and NewTempFile make it, so it exists
    // whenever anything asks for it, and an entity that never needs a folder
    // costs no file-system work.
    TemporaryFolder();
    // Takes over another entity's folder without making one of its own.
    TemporaryFolder(const WideChar* path, bool owned);
    // Uses source's folder without owning it. While source has not made its
    // folder yet, the first need of this one makes it for source, so both
    // name the same folder; once source is gone first, this one has none.
    struct Share {};
    TemporaryFolder(Share, const TemporaryFolder& source);
    virtual ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Deletes the current folder when owned; then uses path (null: a new
    // generated folder) and creates it with its missing parents.
    virtual bool SetFolder(const WideChar* path, bool owned);
    virtual bool GetPath(WideHeapString& out) const;
    // A new, empty, uniquely named file ("qv" + hex + ".TMP") in the folder,
    // created exclusively and kept open for writing: *file is its handle, out
    // its path. Returns 0 or the code of unique_names::CreateUniqueFile (no
    // folder: 3, path not found).
    virtual uint32_t NewTempFile(WideHeapString& out, platform::FileHandle* file);
    // The same, made by platform::CreateScratchFile: open for reading and
    // writing through *file only, and gone once that handle is closed.
    uint32_t NewScratchFile(platform::FileHandle* file);
    virtual bool IsOwned() const { return owned_; }
    // Owned, and made on disk: its deletion has files to wait for.
    bool HoldsFolder() const { return owned_ && !pending_ && !path_.IsEmpty(); }

    const WideHeapString& path() const;

private:
    // Ties the folders that share a folder not yet made to its owner.
    struct Link {
        TemporaryFolder* owner;
    };
    // Makes a pending generated folder, or takes the path of the shared one.
    void Resolve();
    // Deletes the owned folder with everything in it; never throws.
    void DeleteOwnedTree() noexcept;
    bool GenerateFolderPath();
    bool owned_ = true;
    bool pending_ = false;  // generated folder not made yet
    WideHeapString path_;
    std::shared_ptr<Link> sharers_;  // of a pending folder shared by others
    std::shared_ptr<Link> origin_;   // the pending folder this one shares
};

}  // namespace qvmime
