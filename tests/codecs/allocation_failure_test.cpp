// Out of memory in the byte blocks: the allocation throws std::bad_alloc and
// the block or list keeps exactly what it held. The one file of this test
// program that replaces operator new (support/failing_allocator.h).
#include <gtest/gtest.h>

#include <string>

#include "base/binary_data.h"
#include "base/binary_data_list.h"
#include "support/failing_allocator.h"

namespace qvmime {
namespace {

using testing::ForEveryFailingAllocation;

// An empty block may have a null storage(), so its pointer is not handed to std::string.
std::string Content(const BinaryData& block) {
    return block.length() == 0 ? std::string()
                               : std::string(reinterpret_cast<const char*>(block.storage()), block.length());
}

// Joins the blocks in list order, so one string shows lost, doubled or reordered content.
std::string All(BinaryDataList& list) {
    BinaryData block;
    list.GetAll(block);
    return Content(block);
}

TEST(BinaryDataAllocationFailure, GrowingKeepsTheOldContent) {
    struct Case {
        const char* name;
        bool full;  // no room left: even one more byte needs new storage
        void (*grow)(BinaryData&);
    };
    // The first three ask for far more than the 8 bytes held. The last three need only a little
    // more room, so the block is filled up first to force an allocation.
    const Case cases[] = {
        {"Append", false, [](BinaryData& b) { b.Append(std::string(100, 'n').data(), 100); }},
        {"SetLength", false, [](BinaryData& b) { b.SetLength(500); }},
        {"Reserve", false, [](BinaryData& b) { b.Reserve(500); }},
        {"AppendByte", true, [](BinaryData& b) { b.AppendByte('z'); }},
        {"AsString", true, [](BinaryData& b) { b.AsString(); }},
        {"AsWideString", true, [](BinaryData& b) { b.AsWideString(); }},
    };
    for (const Case& c : cases) {
        BinaryData block("original", 8);
        // Raises the length to the capacity, so the next byte has to find new storage.
        if (c.full) block.SetLength(block.capacity());
        const uint32_t capacity = block.capacity();
        const uint32_t length = block.length();
        const int failures = ForEveryFailingAllocation([&] { c.grow(block); },
                                                       [&] {
                                                           EXPECT_EQ(block.capacity(), capacity) << c.name;
                                                           EXPECT_EQ(block.length(), length) << c.name;
                                                           // A block filled up to its capacity has bytes after
                                                           // "original" that the test never set, so only the
                                                           // first 8 are compared.
                                                           EXPECT_EQ(Content(block).substr(0, 8), "original") << c.name;
                                                       });
        // Without a failure the checks above would never have run, and the case would pass for
        // nothing.
        EXPECT_GT(failures, 0) << c.name << " never allocated";
    }
}

TEST(BinaryDataListAllocationFailure, AddingKeepsTheList) {
    struct Case {
        const char* name;
        void (*add)(BinaryDataList&);
    };
    // Allocations made inside the lambdas, for the long string and for the second list, can fail
    // too; the list under test must stay as it was then as well.
    const Case cases[] = {
        {"Append a new block", [](BinaryDataList& l) { l.Append(std::string(70000, 'a').data(), 70000); }},
        {"AddCopy", [](BinaryDataList& l) { l.AddCopy("copy", 4); }},
        {"AppendCopies", [](BinaryDataList& l) {
             BinaryDataList other;
             other.AddCopy("x", 1);
             l.AppendCopies(other);
         }},
    };
    for (const Case& c : cases) {
        BinaryDataList list;
        list.Append("first", 5);
        list.AddCopy("second", 6);
        ForEveryFailingAllocation([&] { c.add(list); },
                                  [&] {
                                      EXPECT_EQ(list.count(), 2u) << c.name;
                                      // 5 bytes of "first" and 6 of "second".
                                      EXPECT_EQ(list.GetTotalSize(), 11u) << c.name;
                                      EXPECT_EQ(All(list), "firstsecond") << c.name;
                                  });
        // The run that succeeds adds one block to the two. A block left behind by a failed try
        // would make the count higher.
        EXPECT_EQ(list.count(), 3u) << c.name;
    }
}

TEST(BinaryDataListAllocationFailure, AddTakenLeavesTheSourceWhenItFails) {
    BinaryDataList list;
    BinaryData source("taken", 5);
    // The source may give up its storage only once the list can hold it; otherwise a failure would
    // lose the bytes.
    ForEveryFailingAllocation([&] { list.AddTaken(source); },
                              [&] {
                                  EXPECT_EQ(list.count(), 0u);
                                  EXPECT_EQ(Content(source), "taken");
                              });
    EXPECT_EQ(All(list), "taken");
    // After success the bytes belong to the list and the source holds no storage.
    EXPECT_EQ(source.storage(), nullptr);
}

}  // namespace
}  // namespace qvmime
