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
// The size of a huge page on x86-64 and most other systems; storage is
// aligned to it so that each whole 2 MiB of it can be one page.
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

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
    if (size < bytes || size + kHugePage < size) return nullptr;
    // Mapped with room to spare, then trimmed to an aligned start.
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
    if (start > base) munmap(mapped, start - base);
    const uintptr_t tail = base + size + kHugePage - (start + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(start + size), tail);
#ifdef MADV_HUGEPAGE
    // Advice only: where huge pages are off, the storage works the same.
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(start);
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
