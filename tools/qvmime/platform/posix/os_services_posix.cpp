// The tool's operating-system services on Linux: open/read/write with errno
// in the library's numbering, folders held open so that files are made
// relative to them, the local time.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <random>
#include <string>

#include "os_services.h"
#include "platform/local_clock.h"
#include "platform/path_syntax.h"

namespace qvmime::tool {

namespace {

// errno in the Windows numbering the library uses for the same failures.
uint32_t CodeOfErrno(int error) {
    switch (error) {
    case ENOENT: return kCodeFileNotFound;
    case ENOTDIR: return kCodePathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kCodeAccessDenied;
    case EMFILE:
    case ENFILE: return 4;
    case EEXIST: return kCodeFileExists;
    case ENOSPC: return 112;
    case EROFS: return 19;
    case ENAMETOOLONG: return 206;
    case ENOMEM: return 8;
    // The fallback is not 0, since callers take 0 for success.
    default: return 31;
    }
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program's name; the bytes are taken as they are, without
    // conversion.
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void PrepareStandardStreams() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

InputFile::~InputFile() {
    // Standard input is not owned and stays open.
    if (owned_) close(static_cast<int>(handle_));
}

uint32_t InputFile::Open(const std::string& path) {
    if (path == "-") {
        handle_ = STDIN_FILENO;
        owned_ = false;
        return 0;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CodeOfErrno(errno);
    struct stat info;
    // On Linux a folder can be opened for reading and would fail only at the first read. Refusing
    // it here gives the code that EISDIR gets in CodeOfErrno.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return kCodeAccessDenied;
    }
    handle_ = fd;
    owned_ = true;
    return 0;
}

// One call may deliver less than capacity; success with a count of 0 is the end of the input. On
// failure the count is left untouched.
uint32_t InputFile::Read(void* buffer, size_t capacity, size_t* count) {
    for (;;) {
        ssize_t done = read(static_cast<int>(handle_), buffer, capacity);
        if (done >= 0) {
            *count = static_cast<size_t>(done);
            return 0;
        }
        // A signal that interrupts the read before data arrived is no failure, so the read is
        // repeated.
        if (errno != EINTR) return CodeOfErrno(errno);
    }
}

int64_t InputFile::Size() const {
    struct stat info;
    // Only a regular file has a length that can be known beforehand; a pipe or a terminal gives
    // -1.
    if (fstat(static_cast<int>(handle_), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

uint32_t InputFile::Rewind() {
    // A pipe cannot be rewound: lseek fails with ESPIPE, which CodeOfErrno turns into 31.
    return lseek(static_cast<int>(handle_), 0, SEEK_SET) == 0 ? 0 : CodeOfErrno(errno);
}

// The code Close returns is lost here, so a caller that must know whether the last bytes were
// written calls Close itself first.
OutputFile::~OutputFile() { Close(); }

uint32_t OutputFile::Create(const std::string& path, bool exclusive) {
    if (path == "-") {
        handle_ = STDOUT_FILENO;
        owned_ = false;
        return 0;
    }
    // O_EXCL also refuses an existing symbolic link, so a link planted in
    // the folder is never followed.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    // The process's umask takes its bits away from 0666.
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) return CodeOfErrno(errno);
    handle_ = fd;
    owned_ = true;
    return 0;
}

uint32_t OutputFile::WriteThrough(const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t done = write(static_cast<int>(handle_), bytes, length);
        if (done < 0) {
            if (errno == EINTR) continue;
            return CodeOfErrno(errno);
        }
        // A write that takes nothing would repeat for ever.
        if (done == 0) return kCodeWriteFault;
        // The system may take only a part: if 4 of 10 bytes were written, the next round starts at
        // the fifth byte with 6 left.
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return 0;
}

uint32_t OutputFile::Close() {
    // Flush has to run while the descriptor is still open. Its failure is the one reported, even
    // if closing fails too, and standard output is flushed but not closed.
    uint32_t code = handle_ == -1 ? 0 : Flush();
    if (owned_ && close(static_cast<int>(handle_)) != 0 && code == 0) code = CodeOfErrno(errno);
    owned_ = false;
    // Marks the file as closed, so that a second Close, such as the destructor's, does nothing and
    // returns 0.
    handle_ = -1;
    return code;
}

OutputFolder::~OutputFolder() {
    if (handle_ != -1) close(static_cast<int>(handle_));
}

uint32_t OutputFolder::Open(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ELOOP ? kCodeFolderIsLink : CodeOfErrno(errno);
    handle_ = fd;
    return 0;
}

uint32_t OutputFolder::Create(const std::string& name, OutputFile* file) {
    if (handle_ == -1) return kCodePathNotFound;
    // Relative to the folder's handle; O_EXCL refuses any existing entry, a
    // link included, and never follows one.
    int fd;
    do {
        fd = openat(static_cast<int>(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return CodeOfErrno(errno);
    // From here on the file closes the descriptor, independently of the folder's own handle.
    file->handle_ = fd;
    file->owned_ = true;
    return 0;
}

// Makes the last folder of the path only: a missing parent gives kCodeFileNotFound, an existing
// entry kCodeFileExists.
uint32_t MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return 0;
    return CodeOfErrno(errno);
}

bool IsFolder(const std::string& path) {
    struct stat info;
    // Follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info;
    // Looks at the entry itself, so a link whose target is missing still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

uint32_t RemoveFile(const std::string& path) {
    if (unlink(path.c_str()) == 0) return 0;
    return CodeOfErrno(errno);
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    // Inode numbers repeat between file systems, so the device has to agree too. Links are
    // followed, and two hard links to one file are the same file; a path that cannot be examined
    // gives false.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void ReadLocalClock(std::tm* local, long* offsetMinutes) {
    std::time_t now = std::time(nullptr);
    *local = std::tm{};
    // Also fills tm_gmtoff, the seconds east of UTC: 19800 becomes 330 minutes, -12600 becomes
    // -210.
    localtime_r(&now, local);
    *offsetMinutes = local->tm_gmtoff / 60;
}

std::string UniqueToken() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    std::random_device device;
    // The process number separates two processes that ask in the same microsecond, and the random
    // number makes a repeat less likely still.
    return std::to_string(static_cast<long long>(now.tv_sec)) + "." + std::to_string(now.tv_usec) + "." +
           std::to_string(getpid()) + "." + std::to_string(device());
}

std::string_view FileNameSeparators() { return "/"; }

bool IsDrive(std::string_view) { return false; }

}  // namespace qvmime::tool
