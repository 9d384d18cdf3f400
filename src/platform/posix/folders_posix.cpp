// Folders, attributes, listings and temporary names of the Linux build.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "base/result_codes.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/path_text.h"
#include "platform/posix/unique_numbers.h"

namespace qvmime::platform {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kTempFileMode = 0600;
constexpr uint32_t kAttributeNormal = 0x80;
constexpr uint32_t kHighestUniqueNumber = 0xFFFF;
constexpr size_t kPrefixChars = 3;  // as many as the Windows call uses

// lstat describes the name itself, so even a dangling link has attributes; only a failed lstat
// gives kInvalidAttributes.
uint32_t AttributesOf(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return kInvalidAttributes;
    uint32_t attributes = 0;
    if (S_ISLNK(info.st_mode)) {
        // A link to a folder reads as a folder that is a reparse point.
        attributes |= kAttributeReparsePoint;
        struct stat target;
        if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attributes |= kAttributeDirectory;
    } else if (S_ISDIR(info.st_mode)) {
        attributes |= kAttributeDirectory;
    }
    // Only the owner's write bit counts, for folders as well: mode 0444 is read-only, 0644 is not.
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
    return attributes == 0 ? kAttributeNormal : attributes;
}

// False also when lstat fails, so RemoveFolder goes on to rmdir and reports the errno of that
// call.
bool IsLink(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// What state_ points to: the first Open creates it and the destructor deletes it. After a
// successful Open folder ends in "/", so that Next can append an entry's name to it.
struct ListingState {
    DIR* dir = nullptr;
    std::string folder;
};

std::atomic<uint32_t> gUniqueCounter{0};
// Zero means no fixed start, so storing 0 brings back the seed made from clock, process and
// counter.
std::atomic<uint32_t> gFixedStart{0};

// Zero-based: the search tries FirstUniqueNumber() + 1 first.
uint32_t FirstUniqueNumber() {
    const uint32_t fixed = gFixedStart.load();
    // A fixed 1 gives 0, so 1 is the first number tried; 0xFFFF gives 0xFFFE, so 0xFFFF is.
    if (fixed != 0) return (fixed - 1) % kHighestUniqueNumber;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seed only spreads the starting points of processes and calls; that two callers never
    // create the same file rests on O_EXCL in MakeTempFileName.
    const uint32_t seed = static_cast<uint32_t>(now.tv_nsec / 1000000) ^ static_cast<uint32_t>(now.tv_sec * 1000) ^
                          (static_cast<uint32_t>(getpid()) << 4) ^ (gUniqueCounter.fetch_add(1) * 7919u);
    return seed % kHighestUniqueNumber;
}

}  // namespace

void posix::FixFirstUniqueNumber(uint32_t number) { gFixedStart.store(number); }

uint32_t GetPathAttributes(const WideChar* path) {
    const std::string narrow = posix::NarrowPath(path);
    return narrow.empty() ? kInvalidAttributes : AttributesOf(narrow);
}

uint32_t NewFolder(const WideChar* path) {
    const std::string narrow = posix::NarrowPath(path);
    if (narrow.empty()) return codes::kPathNotFound;
    // EEXIST has to be caught before CodeForPath, which would turn it into kFileExists.
    if (mkdir(narrow.c_str(), kFolderMode) == 0) return 0;
    // CreateDirectoryW reports an existing name as "already exists".
    if (errno == EEXIST) return codes::kAlreadyExists;
    return posix::CodeForPath(errno, narrow.c_str());
}

uint32_t RemoveFolder(const WideChar* path) {
    const std::string narrow = posix::NarrowPath(path);
    // A link is removed itself, never the folder it points to.
    const int result = IsLink(narrow) ? unlink(narrow.c_str()) : rmdir(narrow.c_str());
    return result == 0 ? 0 : posix::CodeForPath(errno, narrow.c_str());
}

uint32_t RemoveFile(const WideChar* path) {
    const std::string narrow = posix::NarrowPath(path);
    return unlink(narrow.c_str()) == 0 ? 0 : posix::CodeForPath(errno, narrow.c_str());
}

uint32_t ClearReadOnly(const WideChar* path) {
    const std::string narrow = posix::NarrowPath(path);
    struct stat info;
    if (lstat(narrow.c_str(), &info) != 0) return posix::CodeForPath(errno, narrow.c_str());
    // chmod would follow a link and change its target: a link has no
    // attribute of its own to clear.
    if (S_ISLNK(info.st_mode)) return 0;
    // The mask drops the file type bits and keeps the permission and special bits: a plain file of
    // mode 0444 becomes 0644.
    if (chmod(narrow.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0) return 0;
    return posix::CodeForPath(errno, narrow.c_str());
}

FolderListing::FolderListing() : state_(nullptr) {}

FolderListing::~FolderListing() {
    auto* state = static_cast<ListingState*>(state_);
    if (state != nullptr && state->dir != nullptr) closedir(state->dir);
    delete state;
}

uint32_t FolderListing::Open(const WideChar* folder) {
    auto* state = static_cast<ListingState*>(state_);
    if (state == nullptr) {
        state = new ListingState();
        state_ = state;
    }
    // A listing can be opened again; the old stream is closed first. If opendir then fails, dir
    // stays null and Next returns kInvalidHandle.
    if (state->dir != nullptr) {
        closedir(state->dir);
        state->dir = nullptr;
    }
    state->folder = posix::NarrowPath(folder);
    state->dir = opendir(state->folder.c_str());
    if (state->dir == nullptr) return posix::CodeForPath(errno, state->folder.c_str());
    if (state->folder.empty() || state->folder.back() != '/') state->folder.push_back('/');
    return 0;
}

uint32_t FolderListing::Next(WideChar* name, uint32_t nameUnits, uint32_t* attributes) {
    auto* state = static_cast<ListingState*>(state_);
    if (name == nullptr || nameUnits == 0) return codes::kInvalidParameter;
    if (state == nullptr || state->dir == nullptr) return codes::kInvalidHandle;
    for (;;) {
        // readdir leaves errno alone at the end and sets it on a failure.
        errno = 0;
        const dirent* entry = readdir(state->dir);
        if (entry == nullptr) return errno == 0 ? codes::kNoMoreFiles : posix::CodeFromErrno(errno, false);
        const std::u16string wide = posix::WidePath(entry->d_name);
        // The extra unit is for the NUL: with nameUnits 4, "abc" is returned and "abcd" is passed
        // over. The loop moves on to the next entry, so one such name does not end the listing.
        if (wide.empty() || wide.size() + 1 > nameUnits) continue;  // a name no caller could hold
        std::memcpy(name, wide.c_str(), (wide.size() + 1) * sizeof(WideChar));
        if (attributes != nullptr) {
            const uint32_t found = AttributesOf(state->folder + entry->d_name);
            // An entry that vanished meanwhile still reads as a plain file.
            *attributes = found == kInvalidAttributes ? kAttributeNormal : found;
        }
        return 0;
    }
}

// Returns the length without the NUL, or 0 for a null buffer or a path that does not fit: "/tmp"
// is written as "/tmp/" and gives 5. No size is passed in, so buffer must have room for
// kPathBufferUnits units.
uint32_t GetTempDirectory(WideChar* buffer) {
    if (buffer == nullptr) return 0;
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    const std::u16string wide = posix::WidePath(dir);
    if (wide.empty() || wide.size() + 1 > kPathBufferUnits) return 0;
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WideChar));
    return static_cast<uint32_t>(wide.size());
}

// Creates the file as well as naming it, and leaves it on disk, empty, for the caller to remove.
// Folder "/tmp", prefix "abcd" and number 0x1A give "/tmp/abc1A.TMP"; a null prefix leaves just
// the digits.
uint32_t MakeTempFileName(const WideChar* folder, const WideChar* prefix, WideChar* out) {
    if (folder == nullptr || out == nullptr) return codes::kInvalidParameter;
    std::string base = posix::NarrowPath(folder);
    if (base.empty()) return codes::kPathNotFound;
    if (base.back() != '/') base.push_back('/');
    std::string start = posix::NarrowPath(prefix);
    if (start.size() > kPrefixChars) start.resize(kPrefixChars);
    base += start;

    const uint32_t first = FirstUniqueNumber();
    for (uint32_t i = 0; i < kHighestUniqueNumber; ++i) {
        // Runs through 1 to 0xFFFF, each once, wrapping at the top: with first 0xFFFE the numbers
        // are 0xFFFF, 1, 2 and so on. Zero is never used.
        const uint32_t number = (first + i) % kHighestUniqueNumber + 1;
        char digits[8];
        std::snprintf(digits, sizeof digits, "%X", number);
        const std::string candidate = base + digits + ".TMP";
        const std::u16string wide = posix::WidePath(candidate);
        // Checked before the open, so that no file is left behind whose name could not be handed
        // back in out.
        if (wide.size() + 1 > kPathBufferUnits) return codes::kFilenameTooLong;
        // O_EXCL makes creating the file the test for a free name; a separate check beforehand
        // would let another process take the name in between.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kTempFileMode);
        if (fd >= 0) {
            close(fd);
            std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(WideChar));
            return 0;
        }
        // Only a taken name is worth another number. Another error, such as a missing folder, ends
        // the search at once instead of repeating up to 65535 times.
        if (errno != EEXIST) return posix::CodeForPath(errno, candidate.c_str());
    }
    return codes::kFileExists;
}

}  // namespace qvmime::platform
