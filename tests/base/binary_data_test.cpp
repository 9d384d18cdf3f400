/*
 * Checks the byte block BinaryData through its public calls: how length and capacity move apart,
 * when storage is kept, replaced or given up, and what the text views need. A typical test builds
 * a block from literal bytes, changes it and compares the outcome through Content, which reads up
 * to the length, while AllZero reads up to the capacity. The exact capacities expected here follow
 * one rule: the size asked for plus 20 bytes. The tests share no state, so their order does not
 * matter.
 */
#include "base/binary_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qvmime {
namespace {

// A block without bytes may have null storage, so the length is tested before the pointer is used.
std::string Content(const BinaryData& block) {
    return block.length() == 0 ? std::string()
                               : std::string(reinterpret_cast<const char*>(block.storage()), block.length());
}

// Walks the capacity, not the length, so that bytes left behind the end of the content count too.
// A block with no storage passes.
bool AllZero(const BinaryData& block) {
    for (uint32_t i = 0; i < block.capacity(); ++i) {
        if (block.storage()[i] != 0) return false;
    }
    return true;
}

TEST(BinaryData, StringViewsNeedStorage) {
    BinaryData none;
    EXPECT_EQ(none.AsString(), nullptr);
    EXPECT_EQ(none.AsWideString(), nullptr);
    BinaryData held("abc", 3);
    ASSERT_TRUE(held.SetLength(0));
    ASSERT_NE(held.AsString(), nullptr);
    EXPECT_STREQ(held.AsString(), "");
}

TEST(BinaryData, StringViewsTerminateWithoutChangingTheLength) {
    BinaryData block("abc", 3);
    ASSERT_TRUE(block.SetLength(23));  // exactly the capacity: no room left
    std::memcpy(block.storage(), "0123456789abcdefghijklm", 23);
    // The terminator needs a 24th byte, so the view grows the block to 24 + 20 = 44 bytes. The old
    // bytes must survive that move, and the terminator stays outside the length.
    EXPECT_STREQ(block.AsString(), "0123456789abcdefghijklm");
    EXPECT_EQ(block.length(), 23u);
    EXPECT_EQ(block.capacity(), 44u);  // grown by the 20-byte rule
    // Four bytes make two 16-bit units in little-endian order; the terminator read as text[2] lies
    // behind them in the slack.
    BinaryData units("a\0b\0", 4);
    const WideChar* text = units.AsWideString();
    EXPECT_EQ(text[0], 'a');
    EXPECT_EQ(text[1], 'b');
    EXPECT_EQ(text[2], 0);
}

TEST(BinaryData, GrowsByExactlyTwentyBytes) {
    BinaryData block("hello", 5);
    EXPECT_EQ(block.capacity(), 25u);
    EXPECT_EQ(Content(block), "hello");
    ASSERT_TRUE(block.SetLength(25));
    EXPECT_EQ(block.capacity(), 25u);
    // A length of 25 still fits, 26 does not: the new storage holds 26 + 20 = 46 bytes. The byte
    // appended next lands at index 26, the end of the length, not of the old text.
    ASSERT_TRUE(block.SetLength(26));
    EXPECT_EQ(block.capacity(), 46u);
    EXPECT_EQ(Content(block).substr(0, 5), "hello");
    EXPECT_TRUE(block.Append("!", 1));
    EXPECT_EQ(block.length(), 27u);
    EXPECT_EQ(block.storage()[26], '!');
}

TEST(BinaryData, SetLengthZeroKeepsStorageButZeroesIt) {
    BinaryData block("secret", 6);
    const uint8_t* storage = block.storage();
    ASSERT_TRUE(block.SetLength(0));
    EXPECT_EQ(block.storage(), storage);
    EXPECT_EQ(block.capacity(), 26u);
    EXPECT_TRUE(AllZero(block));
}

TEST(BinaryData, RefusesSizesWhoseSlackWouldNotFit) {
    BinaryData block("abc", 3);
    EXPECT_FALSE(block.SetLength(BinaryData::kSizeLimit));
    // With 20 bytes of slack this size would wrap to 19 in 32 bits, so it has to be refused before
    // the block is touched.
    EXPECT_FALSE(block.SetLength(0xFFFFFFFFu));
    EXPECT_FALSE(block.Reserve(BinaryData::kSizeLimit));
    EXPECT_EQ(Content(block), "abc");
    EXPECT_FALSE(block.Append(nullptr, 3));
    // An append of no bytes reports false as well, unlike BinaryDataList::Append, which returns
    // true for it.
    EXPECT_FALSE(block.Append("x", 0));
    EXPECT_EQ(Content(block), "abc");
}

TEST(BinaryData, ReserveResizesOrReleases) {
    BinaryData block;
    ASSERT_TRUE(block.Reserve(100));
    EXPECT_EQ(block.capacity(), 120u);
    EXPECT_EQ(block.length(), 0u);
    ASSERT_TRUE(block.Append("ab", 2));
    ASSERT_TRUE(block.Reserve(100));
    EXPECT_EQ(block.capacity(), 120u);
    EXPECT_EQ(Content(block), "ab");
    ASSERT_TRUE(block.Reserve(0));
    EXPECT_EQ(block.storage(), nullptr);
    EXPECT_EQ(block.capacity(), 0u);
    EXPECT_EQ(block.length(), 0u);
}

TEST(BinaryData, CopiesAreDeepAndKeepTheCapacity) {
    BinaryData source("abc", 3);
    const BinaryData copy(source);
    EXPECT_NE(copy.storage(), source.storage());
    EXPECT_EQ(copy.capacity(), source.capacity());
    EXPECT_TRUE(copy.Equals(source));
    source.storage()[0] = 'x';
    EXPECT_EQ(Content(copy), "abc");
    // The extra parentheses keep this a variable; without them the line would declare a function.
    const BinaryData empty((BinaryData()));
    EXPECT_EQ(empty.storage(), nullptr);
}

// Blocks large enough for the platform's large storage keep every byte
// through growing into it, copying, shrinking out of it and emptying, and
// their unused storage reads as zero like the rest.
TEST(BinaryData, LargeStorageKeepsContentAcrossEveryChange) {
    const uint32_t large = static_cast<uint32_t>(platform::kLargeStorageSize);
    std::string pattern(large + 5000, '\0');
    // The i / 251 term shifts the pattern, so bytes 256 apart differ (index 0 gives 0, index 256
    // gives 1) and a chunk misplaced by 256 bytes would show.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + i / 251);

    BinaryData block(pattern.data(), 3000);
    ASSERT_TRUE(block.Append(pattern.data() + 3000, static_cast<uint32_t>(pattern.size()) - 3000));
    EXPECT_EQ(block.capacity(), pattern.size() + BinaryData::kSlack);
    EXPECT_EQ(Content(block), pattern);

    const BinaryData copy(block);
    EXPECT_TRUE(copy.Equals(block));
    EXPECT_EQ(copy.capacity(), block.capacity());

    // Shrinking to a length above zero leaves the bytes behind it alone, whereas SetLength(0)
    // wipes the storage, as the end of this test checks.
    ASSERT_TRUE(block.SetLength(10));
    ASSERT_TRUE(block.SetLength(large + 100));  // within the capacity: the old bytes are still there
    EXPECT_EQ(Content(block), pattern.substr(0, large + 100));
    EXPECT_NE(block.AsString(), nullptr);

    // Reserving less than the length also cuts the length, here from large + 100 to 4000.
    ASSERT_TRUE(block.Reserve(4000));  // back to small storage
    EXPECT_EQ(Content(block), pattern.substr(0, 4000));
    ASSERT_TRUE(block.Reserve(2 * large));  // and into large storage again, unused bytes zero
    EXPECT_EQ(Content(block), pattern.substr(0, 4000));
    for (uint32_t i = 8192; i < block.capacity(); i += 4093) ASSERT_EQ(block.storage()[i], 0) << i;

    BinaryData taken;
    ASSERT_TRUE(taken.TakeFrom(block));
    EXPECT_EQ(Content(taken), pattern.substr(0, 4000));
    ASSERT_TRUE(taken.SetLength(0));
    EXPECT_TRUE(AllZero(taken));
}

TEST(BinaryData, ByteOperations) {
    BinaryData block("abc", 3);
    block.AppendByte('d').AppendByte('e');
    EXPECT_EQ(Content(block), "abcde");
    block.AssignByte('z');
    EXPECT_EQ(Content(block), "z");
    // AssignByte sizes the block anew, 1 + 20 = 21, instead of keeping the larger storage it had.
    EXPECT_EQ(block.capacity(), 21u);
}

TEST(BinaryData, TakeFromMovesStorageAndEmptiesTheSource) {
    BinaryData source("moved", 5);
    const uint8_t* storage = source.storage();
    BinaryData taker("old", 3);
    EXPECT_TRUE(taker.TakeFrom(source));
    EXPECT_EQ(taker.storage(), storage);
    EXPECT_EQ(Content(taker), "moved");
    EXPECT_EQ(source.storage(), nullptr);
    EXPECT_EQ(source.length(), 0u);
    EXPECT_EQ(source.capacity(), 0u);
    // Taking from itself must change nothing: releasing its own storage first would lose the
    // bytes.
    EXPECT_TRUE(taker.TakeFrom(taker));
    EXPECT_EQ(Content(taker), "moved");
}

TEST(BinaryData, EqualsComparesContentOnly) {
    BinaryData none;
    BinaryData emptied("x", 1);
    emptied.SetLength(0);
    EXPECT_TRUE(none.Equals(emptied));
    EXPECT_TRUE(emptied.Equals(none));
    EXPECT_TRUE(BinaryData("ab", 2).Equals(BinaryData("ab", 2)));
    EXPECT_FALSE(BinaryData("ab", 2).Equals(BinaryData("ac", 2)));
    EXPECT_FALSE(BinaryData("ab", 2).Equals(BinaryData("abc", 3)));
    BinaryData withZero("a\0b", 3);
    // The difference lies behind a zero byte, where a comparison of C strings would stop.
    EXPECT_FALSE(withZero.Equals(BinaryData("a\0c", 3)));
}

}  // namespace
}  // namespace qvmime
