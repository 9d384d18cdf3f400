// Last-error value, string blocks, large storage, local time, locks and the
// pointer check of the Linux build.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/platform.h"
#include "platform/posix/string_block_failures.h"

namespace qvmime::platform {

namespace {
thread_local uint32_t tLastError = 0;
size_t MappedSize(size_t bytes) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

std::atomic<long> gStringBlocksBeforeFailure{-1};

bool StringBlockFails() {
    long left = gStringBlocksBeforeFailure.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) return true;
        if (gStringBlocksBeforeFailure.compare_exchange_weak(left, left - 1)) return false;
    }
    return false;
}
}  // namespace

void posix::FailStringBlocksAfter(long n) { gStringBlocksBeforeFailure.store(n < 0 ? -1 : n); }

uint32_t GetLastErrorValue() { return tLastError; }
void SetLastErrorValue(uint32_t code) { tLastError = code; }

void* AllocZeroed(size_t bytes) {
    if (StringBlockFails()) return nullptr;
    // LocalAlloc gives a valid block for 0 bytes; calloc may not.
    return std::calloc(1, bytes == 0 ? 1 : bytes);
}

void FreeBlock(void* block) { std::free(block); }

void* AllocateLargeStorage(size_t bytes) {
    const size_t size = MappedSize(bytes);
    if (size < bytes) return nullptr;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapped != MAP_FAILED ? mapped : nullptr;
}

void PrepareForWrite(void* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (p == nullptr || n < kLargeStorageSize) return;
    // The whole pages inside the range only: the pages at its ends may hold
    // other data of the caller's, which is left as it is anyway.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    // Advice: a system without it (an older kernel says EINVAL) faults the
    // pages in as they are written.
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

void ReleaseLargeStorage(void* storage, size_t bytes) {
    if (storage != nullptr) munmap(storage, MappedSize(bytes));
}

LocalTime GetLocalClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    return LocalTime{static_cast<uint32_t>(parts.tm_hour), static_cast<uint32_t>(parts.tm_min),
                     static_cast<uint32_t>(parts.tm_sec), static_cast<uint32_t>(now.tv_nsec / 1000000)};
}

static_assert(sizeof(std::recursive_mutex) <= 64, "RecursiveLock storage too small");

RecursiveLock::RecursiveLock() { new (storage_) std::recursive_mutex(); }
RecursiveLock::~RecursiveLock() { std::launder(reinterpret_cast<std::recursive_mutex*>(storage_))->~recursive_mutex(); }
void RecursiveLock::Enter() { std::launder(reinterpret_cast<std::recursive_mutex*>(storage_))->lock(); }
void RecursiveLock::Leave() { std::launder(reinterpret_cast<std::recursive_mutex*>(storage_))->unlock(); }

bool IsReadable(const void* p, size_t /*n*/) { return p != nullptr; }

}  // namespace qvmime::platform
