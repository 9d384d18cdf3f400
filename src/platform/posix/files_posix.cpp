// Files of the Linux build: open/read/write/fstat/close standing in for the
// Windows file calls, with their error codes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "base/result_codes.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/path_text.h"

namespace qvmime::platform {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask
constexpr mode_t kExclusiveFileMode = 0600;

int Descriptor(FileHandle file) { return static_cast<int>(file); }

// The code of the call that just failed on path.
uint32_t Fail(const char* path) { return posix::CodeForPath(errno, path); }

}  // namespace

uint32_t OpenFileForRead(const char* path, FileHandle* file) {
    if (path == nullptr || file == nullptr) return codes::kInvalidParameter;
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(path);
    // A folder cannot be opened as a file on Windows.
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return codes::kAccessDenied;
    }
    *file = fd;
    return 0;
}

namespace {

uint32_t OpenForWrite(const WideChar* path, int flags, mode_t mode, FileHandle* file) {
    if (path == nullptr || file == nullptr) return codes::kInvalidParameter;
    const std::string narrow = posix::NarrowPath(path);
    if (narrow.empty()) return codes::kPathNotFound;
    int fd;
    do {
        fd = open(narrow.c_str(), O_CREAT | O_CLOEXEC | flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(narrow.c_str());
    *file = fd;
    return 0;
}

}  // namespace

uint32_t CreateFileForWrite(const WideChar* path, FileHandle* file) {
    return OpenForWrite(path, O_WRONLY | O_TRUNC, kNewFileMode, file);
}

// O_EXCL fails on any existing name, a dangling link included, and never
// follows a link; O_NOFOLLOW says so twice.
uint32_t CreateNewFile(const WideChar* path, FileHandle* file) {
    return OpenForWrite(path, O_WRONLY | O_EXCL | O_NOFOLLOW, kExclusiveFileMode, file);
}

// Opened for reading and writing; the name goes at once, so the file lives
// exactly as long as its descriptor.
uint32_t CreateScratchFile(const WideChar* path, FileHandle* file) {
    FileHandle made = kInvalidFile;
    const uint32_t code = OpenForWrite(path, O_RDWR | O_EXCL | O_NOFOLLOW, kExclusiveFileMode, &made);
    if (code != 0) return code;
    const std::string narrow = posix::NarrowPath(path);
    if (unlink(narrow.c_str()) != 0) {
        const uint32_t failure = Fail(narrow.c_str());
        close(Descriptor(made));
        return failure;
    }
    *file = made;
    return 0;
}

uint32_t RewindFile(FileHandle file) {
    if (lseek(Descriptor(file), 0, SEEK_SET) < 0) return Fail(nullptr);
    return 0;
}

uint32_t ReadFromFile(FileHandle file, void* buffer, uint32_t n, uint32_t* read) {
    ssize_t got;
    do {
        got = ::read(Descriptor(file), buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Fail(nullptr);
    if (read != nullptr) *read = static_cast<uint32_t>(got);
    return 0;
}

uint32_t WriteToFile(FileHandle file, const void* data, uint32_t n) {
    // A short write is continued, so that a success always means all bytes.
    const char* next = static_cast<const char*>(data);
    uint32_t left = n;
    while (left > 0) {
        const ssize_t written = ::write(Descriptor(file), next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return Fail(nullptr);
        }
        // Nothing written and no error would loop for ever.
        if (written == 0) return codes::kWriteFault;
        next += written;
        left -= static_cast<uint32_t>(written);
    }
    return 0;
}

uint32_t GetSizeOfFile(FileHandle file, uint64_t* size) {
    struct stat info;
    if (fstat(Descriptor(file), &info) != 0) return Fail(nullptr);
    if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
    return 0;
}

void CloseFile(FileHandle file) {
    if (file != kInvalidFile) close(Descriptor(file));
}

}  // namespace qvmime::platform
