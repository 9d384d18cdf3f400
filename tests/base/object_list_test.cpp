/*
 * Tests ObjectList, a doubly linked list of untyped pointers that it does not own. Chain reads a
 * list from both ends and checks links, ends and count against each other, so a test that compares
 * its result checks the structure as well. Fixed cases cover adding, removing and lookup; a random
 * run then compares the list with a vector, and several threads add to one list at the same time.
 */
#include "base/object_list.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace qvmime {
namespace {

// The elements from head to tail, checked against the links backwards.
std::vector<void*> Chain(const ObjectList& list) {
    std::vector<void*> forward;
    for (ObjectList::Node* node = list.head(); node != nullptr; node = node->next) forward.push_back(node->element);
    std::vector<void*> backward;
    // Inserting at the front restores the order from head to tail, so the two walks agree only if
    // the previous links mirror the next links.
    for (ObjectList::Node* node = list.tail(); node != nullptr; node = node->previous) {
        backward.insert(backward.begin(), node->element);
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.size(), list.count());
    EXPECT_EQ(list.head() == nullptr, list.count() == 0);
    EXPECT_EQ(list.tail() == nullptr, list.count() == 0);
    return forward;
}

// Duplicates are found by address, not by value: a and b both hold 0, yet both go in.
TEST(ObjectList, AddRefusesNullAndDuplicates) {
    ObjectList list;
    int a = 0, b = 0;
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_TRUE(list.Add(&a));
    EXPECT_TRUE(list.Add(&b));
    EXPECT_FALSE(list.Add(&a));
    EXPECT_EQ(Chain(list), (std::vector<void*>{&a, &b}));
}

TEST(ObjectList, RemoveRelinksNeighboursAndEnds) {
    int e[4] = {};
    struct Case {
        int removed;
        std::vector<int> left;
    };
    // Removes the head, the tail and an inner node, since each needs different links mended. The
    // list of one further down needs head and tail cleared together.
    const Case cases[] = {{0, {1, 2, 3}}, {3, {0, 1, 2}}, {1, {0, 2, 3}}};
    for (const Case& c : cases) {
        ObjectList list;
        for (int& x : e) list.Add(&x);
        EXPECT_TRUE(list.Remove(&e[c.removed]));
        std::vector<void*> expected;
        for (int i : c.left) expected.push_back(&e[i]);
        EXPECT_EQ(Chain(list), expected) << "removed " << c.removed;
        EXPECT_FALSE(list.Remove(&e[c.removed]));
    }
    ObjectList single;
    single.Add(&e[0]);
    EXPECT_TRUE(single.Remove(&e[0]));
    EXPECT_TRUE(Chain(single).empty());
    EXPECT_FALSE(single.Remove(&e[0]));
}

TEST(ObjectList, GetAtOutOfRangeIsNull) {
    ObjectList list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    int a = 0;
    list.Add(&a);
    EXPECT_EQ(list.GetAt(0), &a);
    EXPECT_EQ(list.GetAt(1), nullptr);
    EXPECT_EQ(list.GetAt(0xFFFFFFFFu), nullptr);
}

// The remembered cursor must never give a stale answer: any mix of lookups,
// additions and removals agrees with a plain vector.
TEST(ObjectList, GetAtAgreesWithTheChainUnderAnyMixOfChanges) {
    std::mt19937 random(7);
    std::vector<int> storage(300);
    std::vector<void*> model;
    ObjectList list;
    size_t next = 0;
    for (int step = 0; step < 5000; ++step) {
        // Actions 0 and 1 add, 2 removes and the rest look up. Once the 300 elements are used up,
        // 0 and 1 fall through to removal as well, so from then on the list can only shrink.
        const unsigned action = random() % 10;
        if (action < 2 && next < storage.size()) {
            list.Add(&storage[next]);
            model.push_back(&storage[next++]);
        } else if (action < 3 && !model.empty()) {
            const size_t at = random() % model.size();
            list.Remove(model[at]);
            model.erase(model.begin() + static_cast<long>(at));
        } else {
            // Indexes run up to size + 1, so lookups past the end occur too, and the modulus is
            // not 0 for an empty list.
            const uint32_t index = static_cast<uint32_t>(random() % (model.size() + 2));
            void* expected = index < model.size() ? model[index] : nullptr;
            ASSERT_EQ(list.GetAt(index), expected) << "step " << step << " index " << index;
        }
    }
    EXPECT_EQ(Chain(list), model);
}

// The elements belong to a vector, so a list that deleted them would free memory it never
// allocated.
TEST(ObjectList, DestroyingAListLeavesItsElements) {
    std::vector<int> elements(3, 7);
    {
        ObjectList list;
        for (int& x : elements) list.Add(&x);
    }
    EXPECT_EQ(elements, std::vector<int>(3, 7));
}

TEST(ObjectList, ConcurrentAddsAllLand) {
    ObjectList list;
    std::vector<std::vector<char>> elements(4, std::vector<char>(500));
    std::vector<std::thread> threads;
    for (auto& mine : elements) {
        // No lock is taken here, so Add itself has to keep its duplicate check and its linking
        // together. Each thread adds 500 addresses of its own, hence 4 * 500 = 2000. Chain walks
        // the links after the joins, when no thread adds any more.
        threads.emplace_back([&list, &mine] {
            for (char& x : mine) ASSERT_TRUE(list.Add(&x));
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(Chain(list).size(), 2000u);
}

}  // namespace
}  // namespace qvmime
