// Out of memory in strings and lists: a list node that cannot be had throws
// std::bad_alloc before the chain changes; a string block that cannot be had
// leaves a made string null and an appended-to string as it was. The one
// file of this test program that replaces operator new.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/heap_string.h"
#include "base/object_list.h"
#include "base/owned_list.h"
#include "support/failing_allocator.h"
#include "support/wide_text.h"

#ifndef _WIN32
#include "platform/posix/string_block_failures.h"
#endif

namespace qvmime {
namespace {

using testing::ForEveryFailingAllocation;

TEST(ObjectListAllocationFailure, AddThatCannotMakeANodeChangesNothing) {
    int a = 0, b = 0, c = 0;
    ObjectList list;
    list.Add(&a);
    list.Add(&b);
    list.GetAt(1);  // a remembered cursor must survive the failure too
    const int failures = ForEveryFailingAllocation([&] { list.Add(&c); },
                                                   [&] {
                                                       EXPECT_EQ(list.count(), 2u);
                                                       EXPECT_EQ(list.tail()->element, &b);
                                                       EXPECT_EQ(list.GetAt(0), &a);
                                                       EXPECT_EQ(list.GetAt(1), &b);
                                                       EXPECT_EQ(list.GetAt(2), nullptr);
                                                   });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(list.GetAt(2), &c);
}

// Growing from one item to a block, and from a full block to a larger one,
// fails before the list changes; the item stays the caller's.
TEST(OwnedListAllocationFailure, AppendThatCannotGrowChangesNothing) {
    struct Item {
        uint32_t value;
    };
    for (uint32_t held : {1u, 2u}) {
        SCOPED_TRACE(held);
        OwnedList<Item> list;
        for (uint32_t i = 0; i < held; ++i) list.Append(new Item{i});
        auto* next = new Item{held};
        const int failures = ForEveryFailingAllocation([&] { list.Append(next); },
                                                       [&] {
                                                           ASSERT_EQ(list.count(), held);
                                                           for (uint32_t i = 0; i < held; ++i)
                                                               EXPECT_EQ(list.GetAt(i)->value, i);
                                                       });
        EXPECT_GT(failures, 0);
        ASSERT_EQ(list.count(), held + 1);
        EXPECT_EQ(list.GetAt(held), next);
    }
}

#ifndef _WIN32
// Runs make with string blocks failing from number n on, for every n until
// make needs no more; check sees the result of each failed run.
template <typename Make, typename Check>
void ForEveryFailingBlock(Make make, Check check) {
    for (long n = 0; n < 16; ++n) {
        platform::posix::FailStringBlocksAfter(n);
        const bool done = make();
        platform::posix::FailStringBlocksAfter(-1);
        if (done) return;
        check();
    }
    ADD_FAILURE() << "never ran through";
}

TEST(HeapStringAllocationFailure, MadeStringsTurnNullAndAppendedOnesStay) {
    struct Case {
        const char* name;
        HeapString (*make)();
    };
    const Case cases[] = {
        {"from text", [] { return HeapString("text"); }},
        {"from wide text", [] { return HeapString(QV_W("wide")); }},
        {"copy", [] {
             const HeapString source("copy");
             return HeapString(source);
         }},
        {"Left", [] {
             const HeapString source("abcdef");
             return source.Left(3);
         }},
        {"Mid", [] {
             const HeapString source("abcdef");
             return source.Mid(2, 2);
         }},
    };
    for (const Case& c : cases) {
        ForEveryFailingBlock([&] { return !c.make().IsNull(); }, [] {});
        platform::posix::FailStringBlocksAfter(0);
        const HeapString failed = c.make();
        platform::posix::FailStringBlocksAfter(-1);
        EXPECT_TRUE(failed.IsNull()) << c.name;
    }

    HeapString kept("kept");
    ForEveryFailingBlock(
        [&] {
            kept.Append("+more");
            return kept.GetLength() > 4;
        },
        [&] { EXPECT_STREQ(kept.text(), "kept"); });
    EXPECT_STREQ(kept.text(), "kept+more");

    WideHeapString path(QV_W("dir"));
    ForEveryFailingBlock(
        [&] {
            path.AppendPath(QV_W("file"));
            return path.GetLength() > 3;
        },
        [&] { EXPECT_EQ(testing::Printable(path.text()), "dir"); });
    EXPECT_EQ(path.GetLength(), 8u);
}
#endif

}  // namespace
}  // namespace qvmime
