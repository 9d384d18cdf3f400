// Last-error value, string blocks, local time, locks and the pointer check of
// the Linux build.
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/platform.h"
#include "platform/posix/string_block_failures.h"

namespace qvmime::platform {

namespace {
thread_local uint32_t tLastError = 0;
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
