// Last-error value, string blocks, local time, locks and the pointer check of
// the Windows build: the system's own services.
#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace qvmime::platform {

uint32_t GetLastErrorValue() { return static_cast<uint32_t>(GetLastError()); }
void SetLastErrorValue(uint32_t code) { SetLastError(static_cast<DWORD>(code)); }

void* AllocZeroed(size_t bytes) { return LocalAlloc(LPTR, bytes); }

void FreeBlock(void* block) {
    if (block != nullptr) LocalFree(block);
}

LocalTime GetLocalClock() {
    SYSTEMTIME now;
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

bool IsReadable(const void* p, size_t n) { return p != nullptr && IsBadReadPtr(p, n) == 0; }

}  // namespace qvmime::platform
