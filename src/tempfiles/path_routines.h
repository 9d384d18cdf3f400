// Path routines behind TemporaryFolder. A component is a piece of a path
// between separators; what a separator, a root or a share is, the platform's
// path syntax says (platform/path_syntax.h).
#pragma once

#include <cstdint>

#include "base/heap_string.h"

namespace qvmime {

bool DirectoryExists(const WideChar* path);
uint32_t CountPathComponents(const WideChar* path);
WideHeapString GetPathComponent(const WideChar* path, uint32_t index);
WideHeapString BuildPathPrefix(const WideChar* path, uint32_t lastIndex);
// The folder exists afterwards (missing parents are created).
bool CreateDirectoryPath(const WideChar* path);
// Deletes the folder and everything in it; never follows a symbolic link or
// junction (the link itself is removed). True when the folder was removed.
bool DeleteFolderTree(const WideChar* path);
// What DeleteFolderTree does with one entry of a folder listing, by its
// name and attributes: a link (reparse point) is removed itself, as a folder
// link or a file link, and never entered.
enum class TreeEntry { kSkip, kFolderLink, kFileLink, kFolder, kFile };
TreeEntry ClassifyTreeEntry(const WideChar* name, uint32_t attributes);

// Whether an owned folder may be deleted: longer than a drive root
// (platform::IsDeletableFolderPath).
bool IsDeletableFolderPath(const WideHeapString& path);

}  // namespace qvmime
