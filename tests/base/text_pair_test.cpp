#include "base/text_pair.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime {
namespace {

std::string Shown(const char* text) { return text != nullptr ? "\"" + std::string(text) + "\"" : "<null>"; }

// Short texts are kept in the pair itself and longer ones in a block: each
// combination of null, empty and lengths on both sides of that limit comes
// back as given, with its bits.
TEST(TextPairTest, KeepsBothTextsAndTheOwnersBits) {
    struct Case {
        const char* first;
        const char* second;
        uint8_t bits;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0},    {nullptr, nullptr, 0x02}, {"", "", 0},        {"", nullptr, 0},
        {nullptr, "", 0x3E},      {"a", "b", 0x02},         {"abc", "de", 0},   {"abc", "def", 0x02},
        {"Content-Type", "text/plain", 0x02}, {"", "12345", 0}, {"123456", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.first) + " " + Shown(c.second));
        TextPair pair;
        ASSERT_TRUE(pair.Set(c.first, c.second, c.bits));
        EXPECT_EQ(Shown(pair.first()), Shown(c.first));
        EXPECT_EQ(Shown(pair.second()), Shown(c.second));
        EXPECT_EQ(pair.bits(), c.bits);
        // Replacing one text keeps the other and the bits, also when the
        // new text is the other one's own storage.
        ASSERT_TRUE(pair.SetSecond(pair.first()));
        EXPECT_EQ(Shown(pair.first()), Shown(c.first));
        EXPECT_EQ(Shown(pair.second()), Shown(c.first));
        EXPECT_EQ(pair.bits(), c.bits);
        ASSERT_TRUE(pair.SetFirst("a much longer name than before"));
        EXPECT_EQ(Shown(pair.first()), Shown("a much longer name than before"));
        EXPECT_EQ(Shown(pair.second()), Shown(c.first));
        ASSERT_TRUE(pair.SetFirst(nullptr));
        EXPECT_EQ(pair.first(), nullptr);
        EXPECT_EQ(pair.bits(), c.bits);
    }
}

TEST(TextPairTest, BitsOutsideTheOwnersAreIgnored) {
    TextPair pair;
    ASSERT_TRUE(pair.Set("a", "b", 0xFF));
    EXPECT_EQ(pair.bits(), TextPair::kOwnerBits);
    EXPECT_STREQ(pair.first(), "a");
    EXPECT_STREQ(pair.second(), "b");
}

}  // namespace
}  // namespace qvmime
