// How the system writes paths, so that no room above the platform layer
// knows it. Windows: "\" separates components (kPathSeparator), "C:\" is a
// drive root and "\\server\share" a share. Linux: "/" separates them and the
// root "/" plays the part of a drive root.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace qvmime::platform {

// Whether path names a share ("\\server\share..."); never on Linux, where
// "//x" is a path from the root.
bool IsUncPath(const WideChar* path);

// The separators at the start of path that come before its first
// component: two for a share, one for a path from the root of the current
// drive ("\a"). None on Linux: a leading "/" ends an empty first component,
// whose prefix is the root "/".
size_t SeparatorsBeforeFirstComponent(const WideChar* path);

// Whether the separator at path[length - 1] belongs to a drive root ("C:\"),
// so that a path cut before it would name another place. Never on Linux,
// where only the root itself, one "/", is such a path.
bool SeparatorEndsDriveRoot(const WideChar* path, size_t length);

// Whether a folder of this path may be deleted with what it holds: longer
// than a drive root ("C:\"). The same length on Linux, so that the root
// however written ("/", "//", "/./") never is.
bool IsDeletableFolderPath(size_t length);

// Where the file name starts in an 8-bit path: after its last separator
// ("\", "/" or a drive's colon on Windows; "/" on Linux).
const char* FileNameInPath(const char* path);

}  // namespace qvmime::platform
