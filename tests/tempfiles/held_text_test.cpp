/*
 * Checks that HeldText gives back the bytes appended to it unchanged, whether they stay in memory
 * or go through a file in a TemporaryFolder. The tests feed it through AppendInPieces, and Deliver
 * then pushes the text into Record, which notes it in a Delivered. SpillInto comes before the
 * first Append. The folder is listed while the HeldText still lives, so an empty listing is the
 * work of Deliver or Drop and not of the destructor.
 */
#include "tempfiles/held_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "tempfiles/temporary_folder.h"

namespace qvmime {
namespace {

using testing::ScratchFolder;
using testing::WideText;

constexpr uint32_t kBound = HeldText::kMemoryBound;

// What Deliver handed on: the bytes and the length of each write.
struct Delivered {
    std::string bytes;
    std::vector<uint32_t> writes;
    uint32_t failWith = 0;
};

// The callback for Deliver; context is the Delivered to fill. The refusal comes before anything is
// stored, so a refused write leaves bytes and writes as they were.
uint32_t Record(void* context, const uint8_t* data, uint32_t length) {
    auto* delivered = static_cast<Delivered*>(context);
    if (delivered->failWith != 0) return delivered->failWith;
    delivered->bytes.append(reinterpret_cast<const char*>(data), length);
    delivered->writes.push_back(length);
    return 0;
}

// Bytes that differ from block to block, so that a block out of order shows.
std::string Text(size_t size) {
    // The product alone repeats every 251 bytes; i / 977 shifts the pattern by one every 977
    // bytes. Byte 2 is 262 % 251 = 11, and byte 977 is 229 where the product alone gives 228.
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 977) % 251);
    return text;
}

// Returns the first code that is not 0 and appends no more after it. piece must be above 0, or the
// loop never advances; the last piece is cut to what is left. mostHeld is sampled between appends,
// so it misses a peak inside one.
uint32_t AppendInPieces(HeldText& held, const std::string& text, size_t piece, size_t* mostHeld = nullptr) {
    for (size_t at = 0; at < text.size(); at += piece) {
        const size_t n = std::min(piece, text.size() - at);
        const uint32_t code = held.Append(reinterpret_cast<const uint8_t*>(text.data()) + at, static_cast<uint32_t>(n));
        if (code != 0) return code;
        if (mostHeld != nullptr) *mostHeld = std::max(*mostHeld, held.memoryHeld());
    }
    return 0;
}

// The entries of a folder other than "." and "..".
size_t EntriesIn(const WideText& folder) {
    // A folder that cannot be opened counts as having no entries.
    platform::FolderListing listing;
    if (listing.Open(folder.c_str()) != 0) return 0;
    WideChar name[platform::kPathBufferUnits];
    uint32_t attributes = 0;
    size_t entries = 0;
    while (listing.Next(name, platform::kPathBufferUnits, &attributes) == 0) {
        const WideText entry(name);
        if (entry != QV_W(".") && entry != QV_W("..")) ++entries;
    }
    return entries;
}

struct Case {
    const char* name;
    size_t size;
    size_t piece;
    bool intoFolder;
    bool spills;
};

TEST(HeldText, HandsOnEveryByteInOrderAndLeavesNothingBehind) {
    const std::vector<Case> cases = {
        {"SmallInMemory", 100, 7, false, false},
        {"SmallWithAFolderStaysInMemory", 100, 100, true, false},
        {"TheBoundItselfStaysInMemory", kBound, 4096, true, false},
        {"OneByteMoreGoesToAFile", kBound + 1, kBound + 1, true, true},
        {"ManyBlocksToAFileInOddPieces", 3 * kBound + 17, 1000, true, true},
        {"ManyBlocksToAFileInOnePiece", 3 * kBound + 17, 3 * kBound + 17, true, true},
        {"ManyBlocksInMemory", 3 * kBound + 17, 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        TemporaryFolder folder(scratch.path().c_str(), false);
        const std::string text = Text(c.size);
        // Declared after the folder it may point to, so it is destroyed first.
        HeldText held;
        if (c.intoFolder) held.SpillInto(&folder);
        size_t mostHeld = 0;
        ASSERT_EQ(AppendInPieces(held, text, c.piece, &mostHeld), 0u);
        EXPECT_EQ(held.spilled(), c.spills);
        if (c.intoFolder) EXPECT_LE(mostHeld, size_t{kBound}) << "one block in memory";
        Delivered delivered;
        ASSERT_EQ(held.Deliver(Record, &delivered), 0u);
        EXPECT_TRUE(delivered.bytes == text) << delivered.bytes.size() << " of " << text.size();
        // Writes do not follow the appends: 100 bytes in pieces of 7 take 15 appends but come out
        // in one write.
        if (c.size <= kBound) EXPECT_EQ(delivered.writes.size(), 1u) << "one block goes in one write";
        for (uint32_t length : delivered.writes) EXPECT_LE(length, kBound);
        EXPECT_FALSE(held.spilled());
        EXPECT_EQ(EntriesIn(scratch.path()), 0u);
        // Nothing is held after: delivering again writes nothing.
        Delivered again;
        EXPECT_EQ(held.Deliver(Record, &again), 0u);
        EXPECT_TRUE(again.writes.empty());
    }
}

TEST(HeldText, DropRemovesTheFileAndStartsOver) {
    ScratchFolder scratch;
    TemporaryFolder folder(scratch.path().c_str(), false);
    HeldText held;
    held.SpillInto(&folder);
    ASSERT_EQ(AppendInPieces(held, Text(2 * kBound), kBound / 3), 0u);
    ASSERT_TRUE(held.spilled());
    held.Drop();
    EXPECT_FALSE(held.spilled());
    EXPECT_EQ(EntriesIn(scratch.path()), 0u);
    const std::string text = "after the drop";
    ASSERT_EQ(AppendInPieces(held, text, 5), 0u);
    Delivered delivered;
    ASSERT_EQ(held.Deliver(Record, &delivered), 0u);
    EXPECT_EQ(delivered.bytes, text);
}

TEST(HeldText, AFileThatCannotBeMadeFailsTheTextUntilItIsDropped) {
    ScratchFolder scratch;
    // A path given with false is not created, so the first file that HeldText needs has no folder
    // to go into.
    TemporaryFolder folder(scratch.Join(QV_W("missing")).c_str(), false);
    HeldText held;
    held.SpillInto(&folder);
    const std::string text = Text(kBound + 1);
    const uint32_t code = AppendInPieces(held, text, 1000);
    EXPECT_EQ(code, 3u) << "path not found";
    // The failure sticks: even one more byte is refused, with the same code.
    EXPECT_EQ(held.Append(reinterpret_cast<const uint8_t*>("x"), 1), code);
    Delivered delivered;
    EXPECT_EQ(held.Deliver(Record, &delivered), code);
    EXPECT_TRUE(delivered.writes.empty());
    // Deliver dropped it: the text starts over.
    EXPECT_EQ(AppendInPieces(held, "again", 2), 0u);
}

TEST(HeldText, AWriteThatFailsStopsTheDeliveryAndDropsTheRest) {
    ScratchFolder scratch;
    TemporaryFolder folder(scratch.path().c_str(), false);
    for (bool intoFolder : {false, true}) {
        HeldText held;
        if (intoFolder) held.SpillInto(&folder);
        ASSERT_EQ(AppendInPieces(held, Text(3 * kBound), kBound), 0u);
        Delivered delivered;
        // Any code but 0 would do: the test is that Deliver returns the callback's own code, and
        // that the rest is dropped from memory and disk alike.
        delivered.failWith = 112;
        EXPECT_EQ(held.Deliver(Record, &delivered), 112u) << intoFolder;
        EXPECT_FALSE(held.spilled());
        EXPECT_EQ(EntriesIn(scratch.path()), 0u);
    }
}

}  // namespace
}  // namespace qvmime
