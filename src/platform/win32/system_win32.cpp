// Last-error value, string blocks, large storage, local time, locks and the
// pointer check of the Windows build: the system's own services.
#include <windows.h>

#include <new>

#include "platform/platform.h"
#include "platform/win32/last_error_keeper.h"

namespace qvmime::platform {

uint32_t GetLastErrorValue() { return static_cast<uint32_t>(GetLastError()); }
void SetLastErrorValue(uint32_t code) { SetLastError(static_cast<DWORD>(code)); }

void* AllocZeroed(size_t bytes) {
    const win32::LastErrorKeeper keep;
    return LocalAlloc(LPTR, bytes);
}

void FreeBlock(void* block) {
    if (block == nullptr) return;
    const win32::LastErrorKeeper keep;
    LocalFree(block);
}

// Committed pages of their own, which read as zero until written.
void* AllocateLargeStorage(size_t bytes) {
    const win32::LastErrorKeeper keep;
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseLargeStorage(void* storage, size_t /*bytes*/) {
    if (storage == nullptr) return;
    const win32::LastErrorKeeper keep;
    VirtualFree(storage, 0, MEM_RELEASE);
}

// Pages are given as they are written.
void PrepareForWrite(void* /*p*/, size_t /*n*/) {}

LocalTime GetLocalClock() {
    SYSTEMTIME now;
    const win32::LastErrorKeeper keep;
    GetLocalTime(&now);
    return LocalTime{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

static_assert(sizeof(CRITICAL_SECTION) <= 64, "RecursiveLock storage too small");

namespace {
CRITICAL_SECTION* Section(unsigned char* storage) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage)); }
}  // namespace

RecursiveLock::RecursiveLock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
RecursiveLock::~RecursiveLock() { DeleteCriticalSection(Section(storage_)); }
void RecursiveLock::Enter() { EnterCriticalSection(Section(storage_)); }
void RecursiveLock::Leave() { LeaveCriticalSection(Section(storage_)); }

// The check is a question, not a failing call: the value stays either way.
bool IsReadable(const void* p, size_t n) {
    if (p == nullptr) return false;
    const win32::LastErrorKeeper keep;
    return IsBadReadPtr(p, n) == 0;
}

}  // namespace qvmime::platform
