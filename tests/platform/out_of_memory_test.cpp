// The code-page conversions report a failure instead of throwing when memory
// runs out, as the system's own do, so that the library strings built on
// them never throw.
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/code_page_calls.h"

namespace qvmime::platform {
namespace {

using qvmime::testing::gAllocationsBeforeFailure;

constexpr uint32_t kUtf8 = 65001;
constexpr uint32_t kWestern = 1252;
constexpr uint32_t kNotEnoughMemory = 8;

TEST(OutOfMemory, ConversionsFailWithACodeInsteadOfThrowing) {
    struct Case {
        uint32_t codePage;
        std::string text;
    };
    // The same words in two encodings: the accented letter is two bytes in UTF-8 and one in 1252.
    // With the terminator both give 13 wide units, but converting back gives 14 bytes and 13.
    const Case cases[] = {{kUtf8, "caf\xc3\xa9 au lait"}, {kWestern, "caf\xe9 au lait"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        std::vector<WideChar> expected(64);
        const int units = testing::ToWide(c.codePage, c.text.c_str(), -1, expected.data(), 64);
        ASSERT_GT(units, 0);
        std::vector<char> back(64);
        const int bytes = testing::ToNarrow(c.codePage, expected.data(), -1, back.data(), 64);
        ASSERT_EQ(std::string(back.data()), c.text);
        // Allows n allocations before one fails, starting at 0, so each allocation in the two
        // conversions gets its turn to fail.
        for (long n = 0;; ++n) {
            // The buffers are made before the countdown is set, so they do not use it up.
            std::vector<WideChar> wide(64);
            std::vector<char> narrow(64);
            int wideResult = 0;
            int narrowResult = 0;
            gAllocationsBeforeFailure = n;
            uint32_t wideCode = 0;
            uint32_t narrowCode = 0;
            EXPECT_NO_THROW(wideResult = testing::ToWide(c.codePage, c.text.c_str(), -1, wide.data(), 64, &wideCode));
            EXPECT_NO_THROW(narrowResult =
                                testing::ToNarrow(c.codePage, expected.data(), -1, narrow.data(), 64, &narrowCode));
            // A count of 0 means the allowance was used up, so the loop tries a larger n. Anything
            // left over shows that both conversions ran with memory to spare.
            const bool reached = gAllocationsBeforeFailure.load() == 0;
            // Has to come before the checks, which may allocate memory themselves.
            gAllocationsBeforeFailure = -1;
            if (wideResult == 0) EXPECT_EQ(wideCode, kNotEnoughMemory);
            if (narrowResult == 0) EXPECT_EQ(narrowCode, kNotEnoughMemory);
            if (!reached) {
                EXPECT_EQ(wideResult, units);
                // Compares all 64 units, so nothing may be written past the terminator either.
                EXPECT_EQ(wide, expected);
                EXPECT_EQ(narrowResult, bytes);
                break;
            }
        }
    }
}

}  // namespace
}  // namespace qvmime::platform
