/*
 * Tests the platform services that work on memory and threads: the last-error value, zeroed
 * blocks, the clock, the recursive lock, the readability check and the register of live objects.
 * The register gets the closest look, first with a few objects, then from several threads, then
 * against a std::unordered_set as a model. It outlives the single test, so each test removes the
 * addresses it registered before their memory goes away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/live_objects.h"
#include "platform/platform.h"

namespace qvmime::platform {
namespace {

TEST(LastError, IsKeptPerThread) {
    // The threads meet through atomics only: a system call in between could
    // change the value under test.
    std::atomic<int> phase{0};
    // A plain integer is enough, because the main thread reads it only after join.
    uint32_t seenByOther = 0;
    std::thread other([&] {
        SetLastErrorValue(99);
        phase = 1;
        // Spins until the main thread has stored 1234 in its own slot. Only then does this thread
        // read again, so a value shared between threads would show up as 1234 instead of 99.
        while (phase.load() != 2) {
        }
        seenByOther = GetLastErrorValue();
    });
    while (phase.load() != 1) {
    }
    SetLastErrorValue(1234);
    const uint32_t seenByMain = GetLastErrorValue();
    phase = 2;
    other.join();
    EXPECT_EQ(seenByOther, 99u);
    EXPECT_EQ(seenByMain, 1234u);
}

TEST(StringBlocks, AreZeroFilledAlsoForZeroBytes) {
    auto* block = static_cast<unsigned char*>(AllocZeroed(522));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 522; ++i) ASSERT_EQ(block[i], 0u);
    FreeBlock(block);
    // A request for zero bytes still gives a real block, which has to be freed like any other;
    // null is left to mean failure.
    void* empty = AllocZeroed(0);
    EXPECT_NE(empty, nullptr);
    FreeBlock(empty);
}

TEST(LocalClock, FieldsAreInRange) {
    const LocalTime now = GetLocalClock();
    EXPECT_LT(now.hour, 24u);
    EXPECT_LT(now.minute, 60u);
    // Lets 60 through, which a clock may show during a leap second.
    EXPECT_LT(now.second, 61u);
    EXPECT_LT(now.milliseconds, 1000u);
}

TEST(RecursiveLock, IsReentrantAndExcludesOtherThreads) {
    RecursiveLock lock;
    {
        LockHolder outer(lock);
        // A lock that is not recursive would hang here or fail. Both holders are gone at the
        // closing brace, and the threads below could not get in if one level were still held.
        LockHolder inner(lock);
    }
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                LockHolder hold(lock);
                LockHolder again(lock);
                // The counter is not atomic and only the lock protects it. Four threads with 20000
                // rounds each give 80000, and a smaller total means two threads were inside at
                // once.
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(HandleCheck, NullIsNeverReadable) {
    int value = 0;
    EXPECT_FALSE(IsReadable(nullptr, 8));
    EXPECT_TRUE(IsReadable(&value, sizeof value));
}

TEST(LiveObjects, KnowsOnlyRegisteredObjectsOfTheirKind) {
    int entity = 0, stream = 0, never = 0;
    RegisterLiveObject(&entity, LiveKind::kEntity);
    RegisterLiveObject(&stream, LiveKind::kStream);
    EXPECT_TRUE(IsLiveObject(&entity, LiveKind::kEntity));
    // The kind is part of the question: a registered address asked for under another kind counts
    // as unknown.
    EXPECT_FALSE(IsLiveObject(&entity, LiveKind::kStream));
    EXPECT_TRUE(IsLiveObject(&stream, LiveKind::kStream));
    EXPECT_FALSE(IsLiveObject(&never, LiveKind::kEntity));
    EXPECT_FALSE(IsLiveObject(nullptr, LiveKind::kEntity));
    UnregisterLiveObject(&entity);
    UnregisterLiveObject(&stream);
    EXPECT_FALSE(IsLiveObject(&entity, LiveKind::kEntity));
    EXPECT_FALSE(IsLiveObject(&stream, LiveKind::kStream));
}

TEST(LiveObjects, RegistersFromManyThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // The objects are single bytes side by side, so neighbouring addresses must be told apart.
    std::vector<std::vector<char>> objects(kThreads, std::vector<char>(kPerThread));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (char& object : objects[t]) RegisterLiveObject(&object, LiveKind::kEntity);
            // Removes the even indices while other threads may still be registering, so 1000 of
            // each thread's 2000 objects remain, those with odd indices.
            for (int i = 0; i < kPerThread; i += 2) UnregisterLiveObject(&objects[t][i]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(IsLiveObject(&objects[t][i], LiveKind::kEntity), i % 2 == 1);
            // Also reached for the even indices that are already gone, so removing an unknown
            // address must do no harm.
            UnregisterLiveObject(&objects[t][i]);
        }
    }
}

// Long runs of registrations and removals in the shapes heaps give (dense
// runs of small objects, objects spread far apart, every byte of a stretch)
// agree with a plain set throughout, neighbours included, and leave nothing
// behind: removal must keep every other address findable.
TEST(LiveObjects, AgreeWithASetThroughLongRunsOfRegistrationsAndRemovals) {
    struct Shape {
        size_t step;
        size_t count;
    };
    const Shape shapes[] = {{1, 3000}, {8, 6000}, {48, 6000}, {4096, 600}, {4096 * 9 + 16, 300}};
    size_t room = 0;
    // One arena serves all the shapes, so it is sized for the widest: 36880 * 300 + 8 = 11064008
    // bytes.
    for (const Shape& shape : shapes) room = std::max(room, shape.step * shape.count + 8);
    // Addresses inside memory of the test's own, so that no live object of
    // the library can have one of them.
    std::vector<char> arena(room);
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(15);
    for (const Shape& shape : shapes) {
        std::vector<const void*> addresses;
        for (size_t i = 0; i < shape.count; ++i) addresses.push_back(arena.data() + i * shape.step);
        std::unordered_set<const void*> live;
        for (int round = 0; round < 8; ++round) {
            for (size_t n = 0; n < shape.count * 2; ++n) {
                const void* address = addresses[random() % addresses.size()];
                if (random() % 2 == 0) {
                    // The address may be registered already. The set ignores the repeat, so the
                    // register must too: one removal has to be enough however often the address
                    // was added.
                    RegisterLiveObject(address, LiveKind::kEntity);
                    live.insert(address);
                } else {
                    UnregisterLiveObject(address);
                    live.erase(address);
                }
            }
            // Goes through every address after each round and not just the ones touched last, so
            // an entry lost while a neighbour was removed is found.
            for (const void* address : addresses) {
                ASSERT_EQ(IsLiveObject(address, LiveKind::kEntity), live.count(address) == 1) << shape.step;
                ASSERT_FALSE(IsLiveObject(address, LiveKind::kStream));
            }
        }
        // The shapes share the start of the arena, so anything left here would make the next shape
        // disagree with its empty set.
        for (const void* address : addresses) UnregisterLiveObject(address);
        for (const void* address : addresses) ASSERT_FALSE(IsLiveObject(address, LiveKind::kEntity));
    }
}

}  // namespace
}  // namespace qvmime::platform
