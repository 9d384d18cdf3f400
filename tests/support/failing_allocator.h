// Replaces the global operator new of a test program so that a test can make
// the Nth allocation from now fail with std::bad_alloc. Include it in exactly
// one file of a test program; until a test arms it, it only forwards to
// malloc and free.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace qvmime::testing {

// Allocations still allowed before they fail (all of them from then on,
// until it is set negative again); negative: none fails.
inline std::atomic<long> gAllocationsBeforeFailure{-1};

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

}  // namespace qvmime::testing

namespace qvmime::testing::detail {
inline void* Allocate(std::size_t n) {
    long left = gAllocationsBeforeFailure.load();
    while (left >= 0) {
        if (left == 0) throw std::bad_alloc();
        if (gAllocationsBeforeFailure.compare_exchange_weak(left, left - 1)) break;
    }
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace qvmime::testing::detail

void* operator new(std::size_t n) { return qvmime::testing::detail::Allocate(n); }
void* operator new[](std::size_t n) { return qvmime::testing::detail::Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
