// Files of the Windows build.
#include <windows.h>

#include "base/result_codes.h"
#include "platform/platform.h"
#include "platform/win32/last_error_keeper.h"

namespace qvmime::platform {

namespace {

using win32::LastErrorKeeper;

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

uint32_t Opened(HANDLE handle, FileHandle* file) {
    if (handle == INVALID_HANDLE_VALUE) return LastErrorKeeper::Failure(codes::kGenFailure);
    *file = reinterpret_cast<FileHandle>(handle);
    return 0;
}

}  // namespace

uint32_t OpenFileForRead(const char* path, FileHandle* file) {
    if (path == nullptr || file == nullptr) return codes::kInvalidParameter;
    const LastErrorKeeper keep;
    return Opened(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr),
                  file);
}

uint32_t CreateFileForWrite(const WideChar* path, FileHandle* file) {
    if (path == nullptr || file == nullptr) return codes::kInvalidParameter;
    const LastErrorKeeper keep;
    return Opened(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr), file);
}

// CREATE_NEW fails on any existing name, a link included; opening the
// reparse point itself keeps a link made meanwhile from being followed.
uint32_t CreateNewFile(const WideChar* path, FileHandle* file) {
    if (path == nullptr || file == nullptr) return codes::kInvalidParameter;
    const LastErrorKeeper keep;
    return Opened(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                  file);
}

// The system deletes the file when its last handle closes, the end of the
// process included; a temporary file is kept in the cache where it can be.
uint32_t CreateScratchFile(const WideChar* path, FileHandle* file) {
    if (path == nullptr || file == nullptr) return codes::kInvalidParameter;
    const LastErrorKeeper keep;
    return Opened(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr),
                  file);
}

uint32_t RewindFile(FileHandle file) {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    const LastErrorKeeper keep;
    if (!SetFilePointerEx(Handle(file), start, nullptr, FILE_BEGIN)) return LastErrorKeeper::Failure(codes::kGenFailure);
    return 0;
}

uint32_t ReadFromFile(FileHandle file, void* buffer, uint32_t n, uint32_t* read) {
    DWORD got = 0;
    const LastErrorKeeper keep;
    if (!ReadFile(Handle(file), buffer, n, &got, nullptr)) return LastErrorKeeper::Failure(codes::kGenFailure);
    if (read != nullptr) *read = got;
    return 0;
}

uint32_t WriteToFile(FileHandle file, const void* data, uint32_t n) {
    // A short write is continued, so that a success always means all bytes.
    const char* next = static_cast<const char*>(data);
    uint32_t left = n;
    const LastErrorKeeper keep;
    do {
        DWORD written = 0;
        if (!WriteFile(Handle(file), next, left, &written, nullptr)) return LastErrorKeeper::Failure(codes::kGenFailure);
        if (written == 0 && left > 0) return codes::kWriteFault;
        next += written;
        left -= written;
    } while (left > 0);
    return 0;
}

uint32_t GetSizeOfFile(FileHandle file, uint64_t* size) {
    LARGE_INTEGER value;
    const LastErrorKeeper keep;
    if (!GetFileSizeEx(Handle(file), &value)) return LastErrorKeeper::Failure(codes::kGenFailure);
    if (size != nullptr) *size = static_cast<uint64_t>(value.QuadPart);
    return 0;
}

void CloseFile(FileHandle file) {
    if (file == kInvalidFile) return;
    const LastErrorKeeper keep;
    CloseHandle(Handle(file));
}

}  // namespace qvmime::platform
