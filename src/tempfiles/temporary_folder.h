// TemporaryFolder: the folder on disk that holds an entity's decoded part
// files. A generated folder lies under the system's temporary directory,
// is created exclusively and is deleted with everything in it when its owner
// goes; a folder given by the caller is never deleted.
#pragma once

#include "headers/heap_string.h"

namespace qvmime {

class TemporaryFolder {
public:
    // Generates and creates a new folder ("qv" + hex digits), owned.
    TemporaryFolder();
    // Takes over another entity's folder without making one of its own.
    TemporaryFolder(const WideChar* path, bool owned);
    virtual ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Deletes the current folder when owned; then uses path (null: a new
    // generated folder) and creates it with its missing parents.
    virtual bool SetFolder(const WideChar* path, bool owned);
    virtual bool GetPath(WideHeapString& out) const;
    // A new, empty, uniquely named file ("qv" + hex + ".TMP") in the folder.
    virtual bool NewTempFileName(WideHeapString& out);
    virtual bool IsOwned() const { return owned_; }

    const WideHeapString& path() const { return path_; }

private:
    bool GenerateFolderPath();
    bool owned_ = true;
    WideHeapString path_;
};

}  // namespace qvmime
