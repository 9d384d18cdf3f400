/*
 * Turns errno values into the codes callers get, by one switch; for ENOENT a given path is first
 * cut to its folder, which is probed with stat to choose between a missing file and a missing
 * folder.
 */
#include "platform/posix/error_codes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>


namespace qvmime::platform::posix {

uint32_t CodeFromErrno(int error, bool parentMissing) {
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return parentMissing ? codes::kPathNotFound : codes::kFileNotFound;
    case ENOTDIR:
        return codes::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return codes::kAccessDenied;
    case EMFILE:
    case ENFILE:
        return codes::kTooManyOpenFiles;
    case EEXIST:
        return codes::kFileExists;
    case ENOSPC:
        return codes::kDiskFull;
    case EROFS:
        return codes::kWriteProtect;
    case ENAMETOOLONG:
        return codes::kFilenameTooLong;
    case ENOMEM:
        return codes::kNotEnoughMemory;
    default:
        return codes::kGenFailure;
    }
}

uint32_t CodeForPath(int error, const char* path) {
    bool parentMissing = false;
    if (error == ENOENT && path != nullptr) {
        // The folder part of the path: up to its last "/" (trailing ones
        // aside), "/" for an entry of the root, "." for a bare name.
        const char* end = path + std::strlen(path);
        while (end - path > 1 && end[-1] == '/') --end;
        // Steps back to just after the last "/", or to path itself for a bare name: "/a/b/" has
        // already lost its final "/", so slash lands on "b".
        const char* slash = end;
        while (slash > path && slash[-1] != '/') --slash;
        std::string parent;
        if (slash == path) {
            parent = ".";
        } else {
            // cut is the "/" itself, so "/a/b" gives "/a"; for "/x" cut equals path and one
            // character is kept, as the root would otherwise become empty.
            const char* cut = slash - 1;
            parent.assign(path, cut == path ? 1 : static_cast<size_t>(cut - path));
        }
        struct stat info;
        parentMissing = stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
    }
    return CodeFromErrno(error, parentMissing);
}

}  // namespace qvmime::platform::posix
