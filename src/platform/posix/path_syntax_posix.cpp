// Path syntax of the Linux build: "/" alone separates, and "/" is the root.
#include <cstring>

#include "platform/path_syntax.h"

namespace qvmime::platform {

namespace {
constexpr size_t kShortestDeletablePath = 4;  // as on Windows, longer than "C:\"
}  // namespace

bool IsUncPath(const WideChar*) { return false; }

size_t SeparatorsBeforeFirstComponent(const WideChar*) { return 0; }

// A colon is a character like any other in a Linux name: "a:/" is the
// folder "a:", and "link:/" names what the link points to.
bool SeparatorEndsDriveRoot(const WideChar*, size_t) { return false; }

bool IsDeletableFolderPath(size_t length) { return length >= kShortestDeletablePath; }

const char* FileNameInPath(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace qvmime::platform
