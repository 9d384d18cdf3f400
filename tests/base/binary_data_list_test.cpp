#include "base/binary_data_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qvmime {
namespace {

std::string All(BinaryDataList& list) {
    BinaryData block;
    EXPECT_TRUE(list.GetAll(block));
    return block.length() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(block.storage()), block.length());
}

std::vector<uint32_t> Capacities(BinaryDataList& list) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < list.count(); ++i) out.push_back(list.GetAt(i)->capacity());
    return out;
}

std::vector<uint32_t> Lengths(BinaryDataList& list) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < list.count(); ++i) out.push_back(list.GetAt(i)->length());
    return out;
}

// A write fills the room left in the last block, slack included; the rest
// goes into a new block twice as large as the last (256 bytes at least,
// 64000 at most) or as large as the rest, plus 20 bytes of slack.
TEST(BinaryDataList, AppendFillsTheLastBlockAndGrowsNewBlocksWithTheOutput) {
    const std::string big(200000, 'x');
    struct Case {
        std::vector<uint32_t> writes;
        std::vector<uint32_t> capacities;
        std::vector<uint32_t> lengths;
    };
    const Case cases[] = {
        {{10}, {276}, {10}},                    // a small output holds a small block
        {{256, 20}, {276}, {276}},              // fills the first block exactly, slack included
        {{277}, {297}, {277}},                  // a larger first write sizes the first block
        {{200, 100}, {276, 572}, {276, 24}},    // 76 bytes fill the first block
        {{100000}, {100020}, {100000}},         // a large write gets a block of its own size
        {{10, 100000}, {276, 99754}, {276, 99734}},
        {{30000, 30000, 4000}, {30020, 60060}, {30020, 33980}},
        {{100000, 10, 10, 10}, {100020, 64020}, {100020, 10}},  // the slack fills; then the largest block
        {{0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        BinaryDataList list;
        std::string expected;
        for (uint32_t n : c.writes) {
            EXPECT_TRUE(list.Append(big.data(), n));
            expected.append(big.data(), n);
        }
        EXPECT_EQ(Capacities(list), c.capacities) << "first write " << (c.writes.empty() ? 0 : c.writes[0]);
        EXPECT_EQ(Lengths(list), c.lengths) << "first write " << (c.writes.empty() ? 0 : c.writes[0]);
        EXPECT_EQ(list.GetTotalSize(), expected.size());
        EXPECT_EQ(All(list), expected);
    }
}

// Whatever the writes: every block but the last is full, a new block is at
// least twice as large as the one before it (up to 64000 bytes), so small
// writes in a row cost few allocations, and the room left in the last block
// is never more than twice what the list holds (256 bytes at least, 64000
// at most) plus slack.
TEST(BinaryDataList, HoldsLittleMoreThanItsBytesForAnyWrites) {
    std::mt19937 random(7);
    const std::string big(70000, 'y');
    for (int round = 0; round < 40; ++round) {
        BinaryDataList list;
        uint64_t total = 0;
        const uint32_t largest = round % 4 == 0 ? 3 : round % 4 == 1 ? 300 : round % 4 == 2 ? 5000 : 70000;
        for (int write = 0; write < 400; ++write) {
            const uint32_t n = random() % (largest + 1);
            const uint32_t blocksBefore = list.count();
            const uint64_t lastBefore = blocksBefore != 0 ? list.GetAt(blocksBefore - 1)->capacity() : 0;
            ASSERT_TRUE(list.Append(big.data(), n));
            total += n;
            if (list.count() > blocksBefore) {
                const uint64_t grown = std::clamp<uint64_t>(2 * lastBefore, BinaryDataList::kFirstBlockSize,
                                                            BinaryDataList::kBlockSize);
                ASSERT_GE(list.GetAt(list.count() - 1)->capacity(), grown + BinaryData::kSlack);
            }
        }
        ASSERT_EQ(list.GetTotalSize(), total);
        for (uint32_t i = 0; i + 1 < list.count(); ++i) ASSERT_EQ(list.GetAt(i)->length(), list.GetAt(i)->capacity()) << i;
        if (list.count() != 0) {
            BinaryData* last = list.GetAt(list.count() - 1);
            const uint64_t bound =
                std::clamp<uint64_t>(2 * total, BinaryDataList::kFirstBlockSize, BinaryDataList::kBlockSize);
            ASSERT_LE(last->capacity() - last->length(), bound + BinaryData::kSlack);
        }
    }
}

TEST(BinaryDataList, AnySplitOfTheInputCollectsTheSameBytes) {
    std::mt19937 random(99);
    std::string input(300000, '\0');
    for (char& c : input) c = static_cast<char>(random());
    for (int round = 0; round < 20; ++round) {
        BinaryDataList list;
        size_t at = 0;
        while (at < input.size()) {
            const size_t n = std::min<size_t>(input.size() - at, random() % (round % 2 == 0 ? 70000 : 300));
            ASSERT_TRUE(list.Append(input.data() + at, static_cast<uint32_t>(n)));
            at += n;
        }
        ASSERT_EQ(list.GetTotalSize(), input.size());
        ASSERT_EQ(All(list), input);
    }
}

TEST(BinaryDataList, AppendOfNullBytesLeavesNoEmptyBlock) {
    BinaryDataList list;
    EXPECT_FALSE(list.Append(nullptr, 5));
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(list.Append(nullptr, 0));
}

TEST(BinaryDataList, CopyToStopsAtTheGivenSize) {
    BinaryDataList list;
    list.AddCopy("abc", 3);
    list.AddCopy("defg", 4);
    char buffer[8] = {};
    EXPECT_TRUE(list.CopyTo(buffer, 5));
    EXPECT_EQ(std::string(buffer), "abcde");
    char exact[7];
    EXPECT_TRUE(list.CopyTo(exact, 7));
    EXPECT_EQ(std::string(exact, 7), "abcdefg");
}

TEST(BinaryDataList, BlocksAreFoundRemovedAndCopied) {
    BinaryDataList list;
    BinaryData taken("two", 3);
    EXPECT_TRUE(list.AddCopy("one", 3));
    EXPECT_TRUE(list.AddTaken(taken));
    EXPECT_EQ(taken.storage(), nullptr);
    EXPECT_TRUE(list.AddCopy(nullptr, 0));  // an empty block
    EXPECT_TRUE(list.AddCopy("two", 3));
    EXPECT_EQ(list.count(), 4u);
    EXPECT_EQ(All(list), "onetwotwo");

    const BinaryData key("two", 3);
    EXPECT_EQ(list.FindMatching(key), list.GetAt(1));
    EXPECT_TRUE(list.RemoveMatching(key));
    EXPECT_EQ(list.FindMatching(key), list.GetAt(2));
    EXPECT_FALSE(list.RemoveMatching(BinaryData("none", 4)));
    EXPECT_EQ(All(list), "onetwo");

    BinaryDataList copy;
    copy.AddCopy("zero", 4);
    EXPECT_TRUE(copy.AppendCopies(list));
    EXPECT_EQ(All(copy), "zeroonetwo");
    EXPECT_EQ(copy.count(), 4u);

    EXPECT_FALSE(list.RemoveAt(3));
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(All(list), "two");
    EXPECT_TRUE(list.RemoveAll());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.GetTotalSize(), 0u);
    EXPECT_EQ(list.GetAt(0), nullptr);
}

}  // namespace
}  // namespace qvmime
