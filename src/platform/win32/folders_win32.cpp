// Folders, attributes, listings and temporary names of the Windows build.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace qvmime::platform {

namespace {

constexpr wchar_t kAllEntries[] = L"*.*";

struct ListingState {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false;  // data holds an entry not handed out yet
};

}  // namespace

uint32_t GetPathAttributes(const WideChar* path) { return GetFileAttributesW(path); }

bool MakeFolder(const WideChar* path) { return CreateDirectoryW(path, nullptr) != 0; }

bool RemoveFolder(const WideChar* path) { return RemoveDirectoryW(path) != 0; }

bool RemoveFile(const WideChar* path) { return DeleteFileW(path) != 0; }

bool ClearReadOnly(const WideChar* path) { return SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL) != 0; }

FolderListing::FolderListing() : state_(nullptr) {}

FolderListing::~FolderListing() {
    auto* state = static_cast<ListingState*>(state_);
    if (state != nullptr && state->find != INVALID_HANDLE_VALUE) FindClose(state->find);
    delete state;
}

bool FolderListing::Open(const WideChar* folder) {
    auto* state = static_cast<ListingState*>(state_);
    if (state == nullptr) {
        state = new ListingState();
        state_ = state;
    }
    if (state->find != INVALID_HANDLE_VALUE) FindClose(state->find);
    state->find = INVALID_HANDLE_VALUE;
    state->pending = false;
    if (folder == nullptr) return false;
    const size_t length = wcslen(folder);
    const bool endsWithSeparator = length > 0 && folder[length - 1] == kPathSeparator;
    if (length + 1 + wcslen(kAllEntries) + 1 > kPathBufferUnits) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    wchar_t pattern[kPathBufferUnits];
    std::memcpy(pattern, folder, length * sizeof(wchar_t));
    size_t at = length;
    if (!endsWithSeparator) pattern[at++] = kPathSeparator;
    std::memcpy(pattern + at, kAllEntries, sizeof kAllEntries);
    state->find = FindFirstFileW(pattern, &state->data);
    state->pending = state->find != INVALID_HANDLE_VALUE;
    return state->pending;
}

bool FolderListing::Next(WideChar* name, uint32_t nameUnits, uint32_t* attributes) {
    auto* state = static_cast<ListingState*>(state_);
    if (state == nullptr || state->find == INVALID_HANDLE_VALUE || name == nullptr || nameUnits == 0) return false;
    for (;;) {
        if (!state->pending && !FindNextFileW(state->find, &state->data)) return false;
        state->pending = false;
        const size_t length = wcslen(state->data.cFileName);
        if (length + 1 > nameUnits) continue;  // a name no caller could hold
        std::memcpy(name, state->data.cFileName, (length + 1) * sizeof(wchar_t));
        if (attributes != nullptr) *attributes = state->data.dwFileAttributes;
        return true;
    }
}

uint32_t GetTempDirectory(WideChar* buffer) {
    if (buffer == nullptr) return 0;
    const DWORD length = GetTempPathW(kPathBufferUnits - 1, buffer);
    return length < kPathBufferUnits - 1 ? length : 0;
}

bool MakeTempFileName(const WideChar* folder, const WideChar* prefix, WideChar* out) {
    return GetTempFileNameW(folder, prefix, 0, out) != 0;
}

}  // namespace qvmime::platform
