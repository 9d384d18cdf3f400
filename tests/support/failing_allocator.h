// Replaces the global operator new of a test program so that a test can make
// allocations fail with std::bad_alloc (null from the nothrow forms). Include
// it in exactly one file of a test program; until a test arms it, it only
// forwards to malloc and free, counting the blocks that live
// (gLiveAllocations). Three ways to arm it:
// - gAllocationsBeforeFailure = n: after n more allocations (of any thread)
//   every one fails, until it is set negative again;
// - FailingAllocations: while it lives, every allocation of its thread fails;
// - FailingNthAllocation(n): the n-th allocation (from 1) of its thread
//   fails, once.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace qvmime::testing {

// Blocks made by operator new and not yet given back (of every thread).
inline std::atomic<long> gLiveAllocations{0};

// Allocations still allowed before they fail (all of them from then on,
// until it is set negative again); negative: none fails.
inline std::atomic<long> gAllocationsBeforeFailure{-1};

namespace detail {
inline thread_local int failAllOnThisThread = 0;
// Positive: allocations of this thread until the one that fails; -1 once it
// has failed; 0 unarmed.
inline thread_local long allocationsBeforeOneFailure = 0;
}  // namespace detail

// Runs operation with allocations failing from number n (0-based) on, for
// n = 0, 1, ... until operation runs through without meeting a failure.
// check runs after every failed attempt. Returns the number of failing
// attempts.
template <typename Operation, typename Check>
int ForEveryFailingAllocation(Operation operation, Check check) {
    for (long n = 0;; ++n) {
        gAllocationsBeforeFailure = n;
        bool failed = false;
        try {
            operation();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        gAllocationsBeforeFailure = -1;
        if (!failed) return static_cast<int>(n);
        check();
    }
}

class FailingAllocations {
public:
    FailingAllocations() { detail::failAllOnThisThread = 1; }
    ~FailingAllocations() { detail::failAllOnThisThread = 0; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

class FailingNthAllocation {
public:
    explicit FailingNthAllocation(long n) { detail::allocationsBeforeOneFailure = n; }
    ~FailingNthAllocation() { detail::allocationsBeforeOneFailure = 0; }
    FailingNthAllocation(const FailingNthAllocation&) = delete;
    FailingNthAllocation& operator=(const FailingNthAllocation&) = delete;
    // Whether the armed allocation has come (and failed).
    static bool Reached() { return detail::allocationsBeforeOneFailure < 0; }
};

}  // namespace qvmime::testing

namespace qvmime::testing::detail {

inline bool AllocationShallFail() {
    if (failAllOnThisThread > 0) return true;
    if (allocationsBeforeOneFailure > 0 && --allocationsBeforeOneFailure == 0) {
        allocationsBeforeOneFailure = -1;
        return true;
    }
    long left = gAllocationsBeforeFailure.load();
    while (left >= 0) {
        if (left == 0) return true;
        if (gAllocationsBeforeFailure.compare_exchange_weak(left, left - 1)) break;
    }
    return false;
}

inline void* Allocate(std::size_t n) {
    if (AllocationShallFail()) throw std::bad_alloc();
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    ++gLiveAllocations;
    return p;
}

inline void Free(void* p) noexcept {
    if (p != nullptr) --gLiveAllocations;
    std::free(p);
}

inline void* AllocateAligned(std::size_t n, std::align_val_t alignment) {
    if (AllocationShallFail()) throw std::bad_alloc();
    const auto align = static_cast<std::size_t>(alignment);
#ifdef _WIN32
    void* p = _aligned_malloc(n == 0 ? 1 : n, align);
#else
    // aligned_alloc wants a size that is a multiple of the alignment.
    void* p = std::aligned_alloc(align, (n + align - 1) / align * align + (n == 0 ? align : 0));
#endif
    if (p == nullptr) throw std::bad_alloc();
    ++gLiveAllocations;
    return p;
}

inline void FreeAligned(void* p) noexcept {
    if (p != nullptr) --gLiveAllocations;
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

template <typename Function>
void* NoThrow(Function allocate) noexcept {
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace qvmime::testing::detail

// ThreadSanitizer's runtime brings every form of its own, which cannot be
// replaced: under it nothing is armed, and the sanitizer run leaves out the
// tests that arm it (scripts/sanitize).
#if defined(__SANITIZE_THREAD__)
#define QVMIME_TEST_KEEPS_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QVMIME_TEST_KEEPS_ALLOCATOR 1
#endif
#endif

#ifndef QVMIME_TEST_KEEPS_ALLOCATOR
// Every form, so that each block goes back to the allocator that made it and
// no form of a sanitizer's runtime is linked beside these.
void* operator new(std::size_t n) { return qvmime::testing::detail::Allocate(n); }
void* operator new[](std::size_t n) { return qvmime::testing::detail::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return qvmime::testing::detail::NoThrow([n] { return qvmime::testing::detail::Allocate(n); });
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return qvmime::testing::detail::NoThrow([n] { return qvmime::testing::detail::Allocate(n); });
}
void* operator new(std::size_t n, std::align_val_t a) { return qvmime::testing::detail::AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return qvmime::testing::detail::AllocateAligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return qvmime::testing::detail::NoThrow([n, a] { return qvmime::testing::detail::AllocateAligned(n, a); });
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return qvmime::testing::detail::NoThrow([n, a] { return qvmime::testing::detail::AllocateAligned(n, a); });
}
void operator delete(void* p) noexcept { qvmime::testing::detail::Free(p); }
void operator delete[](void* p) noexcept { qvmime::testing::detail::Free(p); }
void operator delete(void* p, std::size_t) noexcept { qvmime::testing::detail::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { qvmime::testing::detail::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { qvmime::testing::detail::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { qvmime::testing::detail::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { qvmime::testing::detail::FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { qvmime::testing::detail::FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { qvmime::testing::detail::FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { qvmime::testing::detail::FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { qvmime::testing::detail::FreeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { qvmime::testing::detail::FreeAligned(p); }
#endif  // QVMIME_TEST_KEEPS_ALLOCATOR
