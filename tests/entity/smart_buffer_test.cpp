/*
 * Checks a byte buffer that points at the caller's first piece and copies into a block of its own
 * only when a second piece arrives or MakeOwned is called. Consumed bytes stay in the block, so
 * length counts them and Remaining is length less position. Reset returns the buffer to its empty,
 * borrowing state.
 */
#include "entity/smart_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qvmime {
namespace {

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

std::string RemainingText(const SmartBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Current()), buffer.Remaining());
}

TEST(SmartBufferTest, BorrowsTheFirstPieceInPlace) {
    const char* piece = "header";
    SmartBuffer buffer;
    buffer.Append(Bytes(piece), 6);
    EXPECT_EQ(buffer.Current(), Bytes(piece));
    EXPECT_FALSE(buffer.owned());
    EXPECT_EQ(buffer.Remaining(), 6u);
}

TEST(SmartBufferTest, IgnoresNullAndEmptyPieces) {
    SmartBuffer buffer;
    // A null piece is dropped even with a length of 4, so Remaining stays 0.
    buffer.Append(nullptr, 4);
    buffer.Append(Bytes("abc"), 0);
    EXPECT_EQ(buffer.Current(), nullptr);
    EXPECT_EQ(buffer.Remaining(), 0u);
}

TEST(SmartBufferTest, GrowsWithConsumedBytesKeptAndPositionUnchanged) {
    char piece[] = "abcdef";
    SmartBuffer buffer;
    buffer.Append(Bytes(piece), 6);
    ASSERT_TRUE(buffer.Advance(4));
    buffer.Append(Bytes("gh"), 2);
    EXPECT_TRUE(buffer.owned());
    // The 4 consumed bytes are copied along: 6 + 2 gives a length of 8, and with the position
    // still at 4 the rest is "efgh".
    EXPECT_EQ(buffer.length(), 8u);
    EXPECT_EQ(buffer.position(), 4u);
    std::memset(piece, 'x', 6);  // the grown block no longer depends on the caller's piece
    EXPECT_EQ(RemainingText(buffer), "efgh");
    buffer.Append(Bytes("ij"), 2);
    EXPECT_EQ(RemainingText(buffer), "efghij");
}

TEST(SmartBufferTest, RefusesToAdvancePastTheEnd) {
    SmartBuffer buffer;
    buffer.Append(Bytes("abc"), 3);
    EXPECT_FALSE(buffer.Advance(4));
    // A refused step moves nothing; the position isn't cut back to the end at 3.
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_TRUE(buffer.Advance(3));
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_FALSE(buffer.Advance(1));
}

TEST(SmartBufferTest, MakeOwnedCopiesTheWholeBorrowedBlock) {
    char piece[] = "abcd";
    SmartBuffer buffer;
    buffer.Append(Bytes(piece), 4);
    ASSERT_TRUE(buffer.Advance(1));
    buffer.MakeOwned();
    EXPECT_TRUE(buffer.owned());
    EXPECT_EQ(buffer.position(), 1u);
    // The consumed "a" is copied too, so length stays 4 and position 1 still points at "b".
    EXPECT_EQ(buffer.length(), 4u);
    std::memset(piece, 'x', 4);
    EXPECT_EQ(RemainingText(buffer), "bcd");
    const uint8_t* own = buffer.Current();
    buffer.MakeOwned();  // an own block stays
    EXPECT_EQ(buffer.Current(), own);
}

TEST(SmartBufferTest, ResetEmptiesAndBorrowsAgain) {
    SmartBuffer buffer;
    buffer.Append(Bytes("ab"), 2);
    // The second piece forces an own block, so Reset has one to give up.
    buffer.Append(Bytes("cd"), 2);
    buffer.Reset();
    EXPECT_EQ(buffer.Current(), nullptr);
    EXPECT_EQ(buffer.length(), 0u);
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_FALSE(buffer.owned());
    const char* piece = "next";
    buffer.Append(Bytes(piece), 4);
    EXPECT_EQ(buffer.Current(), Bytes(piece));
}

}  // namespace
}  // namespace qvmime
