/*
 * Checks a list of byte blocks that collects data and gives it back joined. Append packs writes
 * into the last block while there is room, whereas AddCopy, AddTaken and AppendCopies add blocks
 * of their own, so the tests look at the capacities and the count as well as at the joined bytes.
 * Random splits show that how the input was cut does not change what is collected.
 */
#include "codecs/binary_data_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qvmime {
namespace {

// Goes through GetAll, so each use also checks that joining succeeds, even for a list without
// bytes.
std::string All(BinaryDataList& list) {
    BinaryData block;
    EXPECT_TRUE(list.GetAll(block));
    return block.length() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(block.storage()), block.length());
}

// One entry per block, so the result shows both where a new block was begun and how large it was
// made.
std::vector<uint32_t> Capacities(BinaryDataList& list) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < list.count(); ++i) out.push_back(list.GetAt(i)->capacity());
    return out;
}

TEST(BinaryDataList, AppendPacksWritesWhileMoreThanTheWriteIsFree) {
    const std::string big(100000, 'x');
    struct Case {
        std::vector<uint32_t> writes;
        std::vector<uint32_t> capacities;
    };
    // A write fits only if the free room is larger than the write: after 64000 of 64020 bytes 20
    // are free, so 19 still go in and 20 open a second block. A new block has 64020 bytes, enough
    // for a write of exactly that size, while 64021 gets its own size plus 20, 64041.
    const Case cases[] = {
        {{30000, 30000, 4000}, {64020}},          // 20 bytes stay free
        {{30000, 30000, 4000, 19}, {64020}},      // 19 < 20: still fits
        {{30000, 30000, 4000, 20}, {64020, 64020}},  // 20 is not more than 20
        {{100000}, {100020}},
        {{10, 100000}, {64020, 100020}},
        {{64020}, {64020}},  // fills the new block exactly
        {{64021}, {64041}},
        {{0, 0}, {}},
    };
    for (const Case& c : cases) {
        BinaryDataList list;
        std::string expected;
        for (uint32_t n : c.writes) {
            EXPECT_TRUE(list.Append(big.data(), n));
            expected.append(big.data(), n);
        }
        EXPECT_EQ(Capacities(list), c.capacities) << "first write " << (c.writes.empty() ? 0 : c.writes[0]);
        EXPECT_EQ(list.GetTotalSize(), expected.size());
        EXPECT_EQ(All(list), expected);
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
            // Even rounds draw up to 69999 bytes, more than a usual block holds, odd ones at most
            // 299. A draw of 0 is an empty append and the loop simply draws again.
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
    // Null with a length is refused before a block is made; null with length 0 is a valid empty
    // write.
    EXPECT_FALSE(list.Append(nullptr, 5));
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(list.Append(nullptr, 0));
}

TEST(BinaryDataList, CopyToStopsAtTheGivenSize) {
    BinaryDataList list;
    list.AddCopy("abc", 3);
    list.AddCopy("defg", 4);
    char buffer[8] = {};
    // 5 ends inside the second block: 3 bytes of "abc" and 2 of "defg". The buffer starts zeroed,
    // so a sixth byte written would lengthen the string.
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
    // AddTaken moves the storage into the list, so the source is left without any.
    EXPECT_EQ(taken.storage(), nullptr);
    EXPECT_TRUE(list.AddCopy(nullptr, 0));  // an empty block
    EXPECT_TRUE(list.AddCopy("two", 3));
    EXPECT_EQ(list.count(), 4u);
    EXPECT_EQ(All(list), "onetwotwo");

    const BinaryData key("two", 3);
    EXPECT_EQ(list.FindMatching(key), list.GetAt(1));
    EXPECT_TRUE(list.RemoveMatching(key));
    // The first match was removed and the later blocks moved down: "one", the empty block, "two".
    EXPECT_EQ(list.FindMatching(key), list.GetAt(2));
    EXPECT_FALSE(list.RemoveMatching(BinaryData("none", 4)));
    EXPECT_EQ(All(list), "onetwo");

    BinaryDataList copy;
    copy.AddCopy("zero", 4);
    EXPECT_TRUE(copy.AppendCopies(list));
    EXPECT_EQ(All(copy), "zeroonetwo");
    // The three blocks are added behind "zero", and the empty one counts although it adds no
    // bytes.
    EXPECT_EQ(copy.count(), 4u);

    // Three blocks are left, so index 3 is just past the end and nothing is removed.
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
