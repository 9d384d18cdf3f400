// Path syntax of the Windows build: drive roots, shares, and the separators
// a path splitter cuts a file name at.
#include <cstring>

#include "platform/path_syntax.h"

namespace qvmime::platform {

namespace {
constexpr WideChar kDriveColon = L':';
constexpr size_t kDriveRootLength = 3;  // "C:\"
// Where a path splitter cuts a file name off an 8-bit path.
constexpr char kNameSeparators[] = {'\\', '/', ':'};
}  // namespace

bool IsUncPath(const WideChar* path) {
    return path != nullptr && path[0] == kPathSeparator && path[1] == kPathSeparator;
}

size_t SeparatorsBeforeFirstComponent(const WideChar* path) {
    if (IsUncPath(path)) return 2;
    return path != nullptr && path[0] == kPathSeparator ? 1 : 0;
}

bool SeparatorEndsDriveRoot(const WideChar* path, size_t length) {
    return length >= 2 && path[length - 1] == kPathSeparator && path[length - 2] == kDriveColon;
}

bool IsDeletableFolderPath(size_t length) { return length > kDriveRootLength; }

const char* FileNameInPath(const char* path) {
    const char* name = path;
    for (const char separator : kNameSeparators) {
        const char* found = std::strrchr(path, separator);
        if (found != nullptr && found + 1 > name) name = found + 1;
    }
    return name;
}

}  // namespace qvmime::platform
