#include "base/owned_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvmime {
namespace {

// Counts the items alive, so that a test sees each deleted exactly once.
struct Item {
    explicit Item(int v, int& live) : value(v), alive(live) { ++alive; }
    ~Item() { --alive; }
    int value;
    int& alive;
};

// A list keeps its items in order and owns them, through every size it
// passes while it grows: none, one (held alone) and a block that doubles.
TEST(OwnedListTest, KeepsItsItemsInOrderAndDeletesThemOnce) {
    for (int size : {0, 1, 2, 3, 4, 5, 17, 1000}) {
        SCOPED_TRACE(size);
        int alive = 0;
        {
            OwnedList<Item> list;
            for (int i = 0; i < size; ++i) {
                list.Append(new Item(i, alive));
                ASSERT_EQ(list.count(), static_cast<uint32_t>(i + 1));
            }
            for (int i = 0; i < size; ++i) ASSERT_EQ(list.GetAt(static_cast<uint32_t>(i))->value, i);
            EXPECT_EQ(list.GetAt(static_cast<uint32_t>(size)), nullptr);
            EXPECT_EQ(alive, size);
        }
        EXPECT_EQ(alive, 0);
    }
}

}  // namespace
}  // namespace qvmime
