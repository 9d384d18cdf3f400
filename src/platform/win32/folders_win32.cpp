// Folders, attributes, listings and temporary names of the Windows build.
#include <windows.h>

#include <cstring>

#include "base/result_codes.h"
#include "platform/platform.h"
#include "platform/win32/last_error_keeper.h"

namespace qvmime::platform {

namespace {

constexpr wchar_t kAllEntries[] = L"*.*";

// The state behind FolderListing's untyped state_ pointer. An invalid find means that no search is
// open; data and pending have meaning only while find is valid.
struct ListingState {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false;  // data holds an entry not handed out yet
};

}  // namespace

uint32_t GetPathAttributes(const WideChar* path) {
    const win32::LastErrorKeeper keep;
    // A failure comes back as INVALID_FILE_ATTRIBUTES (0xFFFFFFFF) with no reason, since keep puts
    // the earlier last-error value back.
    return static_cast<uint32_t>(GetFileAttributesW(path));
}

namespace {

// 0 when the call succeeded, else the code it set (fallback should it set
// none). The caller holds a LastErrorKeeper.
uint32_t CodeOf(BOOL succeeded, uint32_t fallback) {
    return succeeded != 0 ? 0 : win32::LastErrorKeeper::Failure(fallback);
}

}  // namespace

uint32_t NewFolder(const WideChar* path) {
    const win32::LastErrorKeeper keep;
    // The return value is computed before keep is destroyed, so CodeOf still sees the code that
    // the system call set.
    return CodeOf(CreateDirectoryW(path, nullptr), codes::kAlreadyExists);
}

uint32_t RemoveFolder(const WideChar* path) {
    const win32::LastErrorKeeper keep;
    return CodeOf(RemoveDirectoryW(path), codes::kAccessDenied);
}

uint32_t RemoveFile(const WideChar* path) {
    const win32::LastErrorKeeper keep;
    return CodeOf(DeleteFileW(path), codes::kAccessDenied);
}

uint32_t ClearReadOnly(const WideChar* path) {
    const win32::LastErrorKeeper keep;
    // This replaces the whole attribute set, so hidden, system and archive marks go along with
    // read-only.
    return CodeOf(SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL), codes::kAccessDenied);
}

FolderListing::FolderListing() : state_(nullptr) {}

FolderListing::~FolderListing() {
    auto* state = static_cast<ListingState*>(state_);
    if (state != nullptr && state->find != INVALID_HANDLE_VALUE) {
        const win32::LastErrorKeeper keep;
        FindClose(state->find);
    }
    delete state;
}

uint32_t FolderListing::Open(const WideChar* folder) {
    auto* state = static_cast<ListingState*>(state_);
    if (state == nullptr) {
        state = new ListingState();
        state_ = state;
    }
    const win32::LastErrorKeeper keep;
    // The old search is closed and marked invalid before the new folder is checked, so after a
    // failed Open, Next answers kInvalidHandle instead of continuing the previous folder.
    if (state->find != INVALID_HANDLE_VALUE) FindClose(state->find);
    state->find = INVALID_HANDLE_VALUE;
    state->pending = false;
    if (folder == nullptr) return codes::kInvalidParameter;
    const size_t length = wcslen(folder);
    const bool endsWithSeparator = length > 0 && folder[length - 1] == kPathSeparator;
    // Room is counted for a separator even if the folder already ends in one: "C:\mail" needs 7 +
    // 1 + 3 + 1 = 12 units.
    if (length + 1 + wcslen(kAllEntries) + 1 > kPathBufferUnits) return codes::kFilenameTooLong;
    wchar_t pattern[kPathBufferUnits];
    std::memcpy(pattern, folder, length * sizeof(wchar_t));
    size_t at = length;
    if (!endsWithSeparator) pattern[at++] = kPathSeparator;
    // sizeof includes the terminator, so this copy also ends the pattern.
    std::memcpy(pattern + at, kAllEntries, sizeof kAllEntries);
    state->find = FindFirstFileW(pattern, &state->data);
    // FindFirstFileW has already read the first entry into data; pending makes Next deliver it
    // before fetching another.
    state->pending = state->find != INVALID_HANDLE_VALUE;
    return state->pending ? 0 : win32::LastErrorKeeper::Failure(codes::kPathNotFound);
}

uint32_t FolderListing::Next(WideChar* name, uint32_t nameUnits, uint32_t* attributes) {
    auto* state = static_cast<ListingState*>(state_);
    if (name == nullptr || nameUnits == 0) return codes::kInvalidParameter;
    if (state == nullptr || state->find == INVALID_HANDLE_VALUE) return codes::kInvalidHandle;
    const win32::LastErrorKeeper keep;
    for (;;) {
        if (!state->pending && !FindNextFileW(state->find, &state->data)) {
            return win32::LastErrorKeeper::Failure(codes::kNoMoreFiles);
        }
        state->pending = false;
        const size_t length = wcslen(state->data.cFileName);
        // pending is already false here, so the next pass fetches a new entry. A name of 5 units
        // needs nameUnits of at least 6.
        if (length + 1 > nameUnits) continue;  // a name no caller could hold
        std::memcpy(name, state->data.cFileName, (length + 1) * sizeof(wchar_t));
        if (attributes != nullptr) *attributes = state->data.dwFileAttributes;
        return 0;
    }
}

uint32_t GetTempDirectory(WideChar* buffer) {
    if (buffer == nullptr) return 0;
    const win32::LastErrorKeeper keep;
    const DWORD length = GetTempPathW(kPathBufferUnits - 1, buffer);
    // For a buffer that is too small GetTempPathW returns the size needed, so a large result
    // counts as failure too.
    return length > 0 && length < kPathBufferUnits - 1 ? static_cast<uint32_t>(length) : 0u;
}

uint32_t MakeTempFileName(const WideChar* folder, const WideChar* prefix, WideChar* out) {
    const win32::LastErrorKeeper keep;
    // With 0 as its number, GetTempFileNameW picks a free name and creates the empty file, which
    // remains for the caller to use or remove.
    return CodeOf(GetTempFileNameW(folder, prefix, 0, out) != 0, codes::kFileExists);
}

}  // namespace qvmime::platform
