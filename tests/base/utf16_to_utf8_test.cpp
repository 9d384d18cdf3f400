/*
 * Checks the conversion of UTF-16 units to UTF-8 against a table of expected bytes. The same units
 * go through AppendUtf16AsUtf8 as char16_t and as uint16_t, then one code point at a time through
 * NextUtf16CodePoint, so both ways in are held to one table. A second test fixes that the given
 * length, not what lies in memory, ends the text.
 */
#include "qvcommon/utf16_to_utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvcommon {
namespace {

struct EncodeCase {
    const char* what;
    std::u16string units;
    // A surrogate without a partner is expected as EF BF BD, the UTF-8 form of U+FFFD.
    std::string utf8;
    bool unpaired;  // holds a surrogate that no partner completes
};

TEST(Utf16ToUtf8, EncodesEveryLengthAndReplacesUnpairedSurrogates) {
    const EncodeCase cases[] = {
        {"empty", u"", "", false},
        {"one byte", u"A\x7F", "A\x7F", false},
        {"two bytes at both ends", u"\x80\x7FF", "\xC2\x80\xDF\xBF", false},
        {"three bytes at both ends", u"\x800\xFFFF", "\xE0\xA0\x80\xEF\xBF\xBF", false},
        {"just below and above the surrogates", u"\xD7FF\xE000", "\xED\x9F\xBF\xEE\x80\x80", false},
        {"first pair", u"\xD800\xDC00", "\xF0\x90\x80\x80", false},
        {"last pair", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF", false},
        {"pair between letters", u"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z", false},
        {"lone high at the end", u"a\xD800", "a\xEF\xBF\xBD", true},
        {"lone high before a letter", u"\xDBFFx", "\xEF\xBF\xBDx", true},
        {"lone low", u"\xDC00", "\xEF\xBF\xBD", true},
        {"pair in the wrong order", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {"two highs, then a low: the second pairs", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80", true},
        {"a NUL unit is a character", std::u16string(u"a\0b", 3), std::string("a\0b", 3), false},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with text in it, so a conversion that cleared the string instead of appending
        // would fail.
        std::string out = "kept";
        AppendUtf16AsUtf8(c.units.data(), c.units.size(), out);
        EXPECT_EQ(out, "kept" + c.utf8);

        // The same units as the log library's and Windows' wide type see them.
        const std::vector<uint16_t> plain(c.units.begin(), c.units.end());
        std::string fromPlain;
        AppendUtf16AsUtf8(plain.data(), plain.size(), fromPlain);
        EXPECT_EQ(fromPlain, c.utf8);

        bool unpaired = false;
        size_t read = 0;
        size_t position = 0;
        while (position < c.units.size()) {
            const size_t before = position;
            unpaired |= NextUtf16CodePoint(c.units.data(), c.units.size(), &position) == kUnpairedSurrogate;
            // Each step must move forward; without this check a stuck position would loop forever.
            ASSERT_GT(position, before);
            read = position;
        }
        EXPECT_EQ(unpaired, c.unpaired);
        // A pair takes two units in one step, and the last step must end exactly at the size, not
        // past it.
        EXPECT_EQ(read, c.units.size());
    }
}

// A high surrogate at the end of what is given is not paired with a unit
// beyond it, even when one follows in memory.
TEST(Utf16ToUtf8, NeverReadsPastTheGivenUnits) {
    const char16_t units[] = {u'a', 0xD800, 0xDC00};
    std::string out;
    // Only 2 of the 3 units are given. Reading the third would complete the pair D800 DC00 and
    // give F0 90 80 80.
    AppendUtf16AsUtf8(units, 2, out);
    EXPECT_EQ(out, "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qvcommon
