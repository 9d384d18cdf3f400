/*
 * Pins down how the narrow HeapString and the wide WideHeapString copy, convert, slice, search,
 * trim and join text. Null and empty are two different values here, so results go through Show,
 * which prints them as "(null)" and "[]" and lets a plain string comparison tell them apart.
 * Tables of cases cover the boundaries, and separate checks cover calls that hand a string its own
 * text. Where the platforms convert text differently, the expected value is chosen at build time.
 */
#include "base/heap_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/wide_text.h"

namespace qvmime {
namespace {

using testing::Printable;

// "(null)" for a null string, else the text in brackets.
std::string Show(const HeapString& s) { return s.IsNull() ? "(null)" : "[" + std::string(s.text()) + "]"; }
std::string Show(const WideHeapString& s) { return s.text() == nullptr ? "(null)" : "[" + Printable(s.text()) + "]"; }

// Both kinds report IsEmpty and a length of 0, so IsNull is the call that separates them, and a
// copy must keep the difference.
TEST(HeapString, NullAndEmptyAreDistinctButBothEmpty) {
    const HeapString null;
    const HeapString empty("");
    const HeapString fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(fromNull.IsNull());
    EXPECT_FALSE(empty.IsNull());
    for (const HeapString* s : {&null, &empty}) {
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->GetLength(), 0u);
    }
    EXPECT_TRUE(HeapString(null).IsNull());
    EXPECT_FALSE(HeapString(empty).IsNull());
}

// Left and Right clamp a count that is too large and give an empty string for 0, while Mid gives a
// null string once the start reaches the length: Mid(6,1) on six characters is null. A null source
// stays null. For Mid(4,0xFFFFFFFF) the sum of start and count would wrap to 3 in 32 bits, so the
// count has to be limited to the 2 characters left.
TEST(HeapString, SlicesFollowTheirBoundaryRules) {
    const HeapString abc("abcdef");
    const HeapString null;
    struct Case {
        const char* name;
        HeapString result;
        const char* expected;  // nullptr: a null string
    };
    const Case cases[] = {
        {"Left(0)", abc.Left(0), ""},
        {"Left(2)", abc.Left(2), "ab"},
        {"Left(6)", abc.Left(6), "abcdef"},
        {"Left(99)", abc.Left(99), "abcdef"},
        {"null Left(2)", null.Left(2), nullptr},
        {"Right(0)", abc.Right(0), ""},
        {"Right(2)", abc.Right(2), "ef"},
        {"Right(99)", abc.Right(99), "abcdef"},
        {"null Right(1)", null.Right(1), nullptr},
        {"Mid(0,3)", abc.Mid(0, 3), "abc"},
        {"Mid(2,2)", abc.Mid(2, 2), "cd"},
        {"Mid(4,99)", abc.Mid(4, 99), "ef"},
        {"Mid(4,0xFFFFFFFF)", abc.Mid(4, 0xFFFFFFFFu), "ef"},
        {"Mid(6,1)", abc.Mid(6, 1), nullptr},
        {"Mid(9,1)", abc.Mid(9, 1), nullptr},
        {"null Mid(1,1)", null.Mid(1, 1), nullptr},
    };
    for (const Case& c : cases) {
        const HeapString expected(c.expected);
        EXPECT_EQ(Show(c.result), Show(expected)) << c.name;
    }
    EXPECT_EQ(Show(abc), "[abcdef]");  // the source is unchanged
}

// The result is an index into the whole string even when the search begins later: Find('?', 2) in
// "a?b?c" is 3, not 1. The start itself is searched, so a start of 3 finds that same character.
TEST(HeapString, FindCountsFromTheStart) {
    const HeapString s("a?b?c");
    EXPECT_EQ(s.Find('?'), 1);
    EXPECT_EQ(s.Find('?', 2), 3);
    EXPECT_EQ(s.Find('?', 3), 3);
    EXPECT_EQ(s.Find('a', 1), -1);
    EXPECT_EQ(s.Find('c', 5), -1);  // from equal to the length
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Find("b?c"), 2);
    // An empty needle matches at 0, but not in a null string, where nothing is found.
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(HeapString().Find('?'), -1);
    EXPECT_EQ(HeapString().Find(""), -1);
}

// Null equals null and sorts before text, even before the empty string. The last case pairs two
// bytes that are 0x20 apart, like 'A' and 'a', so folding by that bit alone would take them for
// equal.
TEST(HeapString, CompareNoCaseIgnoresAsciiCaseAndOrdersNull) {
    struct Case {
        const char* string;
        const char* text;
        int sign;
    };
    const Case cases[] = {
        {"Content-Type", "content-type", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1},
        {"", "", 0},   {nullptr, nullptr, 0},  {"x", nullptr, 1},   {nullptr, "x", -1},
        {nullptr, "", -1}, {"\xC4", "\xE4", -1},  // bytes above ASCII keep their case
    };
    for (const Case& c : cases) {
        const int result = HeapString(c.string).CompareNoCase(c.text);
        // Reduces the result to -1, 0 or 1, because the table fixes its sign and not its size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << (c.string ? c.string : "(null)") << " vs " << (c.text ? c.text : "(null)");
    }
}

// Text of white space alone becomes empty, not null. Byte 0xA0, a no-break space in Latin-1,
// counts as content and stays, so trimming must not follow such a character set.
TEST(HeapString, TrimRemovesOuterWhiteSpaceOnly) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"  a b\t", "a b"}, {" \t \r\n\v\f", ""}, {"x", "x"}, {"", ""}, {"\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const Case& c : cases) {
        HeapString s(c.input);
        s.Trim();
        EXPECT_EQ(Show(s), "[" + std::string(c.expected) + "]") << Show(HeapString(c.input));
    }
    HeapString null;
    null.Trim();
    EXPECT_TRUE(null.IsNull());
}

TEST(HeapString, AppendKeepsNullAndEmptyApart) {
    HeapString s;
    s.Append(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.IsNull());
    s.Append(HeapString());
    EXPECT_TRUE(s.IsNull());
    // An empty text turns a null string into an empty one, whereas the null arguments above leave
    // it null.
    s.Append("");
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(Show(s), "[]");
    s.Append("ab");
    s.Append(HeapString("cd"));
    EXPECT_EQ(Show(s), "[abcd]");
    s.Append(s);  // this very string: nothing
    EXPECT_EQ(Show(s), "[abcd]");
    // The argument is "cd" inside the string's own storage, so its characters must be read before
    // that storage is freed or overwritten. Passing the whole object, by contrast, adds nothing.
    s.Append(s.text() + 2);  // a view into the string itself
    EXPECT_EQ(Show(s), "[abcdcd]");
}

// Assigning a string to itself must not release the text before it is copied. A null source,
// narrow or wide, makes the target null rather than empty.
TEST(HeapString, AssignReplacesAndCopiesNull) {
    HeapString s("old");
    s.Assign("new");
    EXPECT_EQ(Show(s), "[new]");
    s.Assign(s);
    EXPECT_EQ(Show(s), "[new]");
    s.Assign(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.IsNull());
    HeapString t("t");
    t = HeapString();
    EXPECT_TRUE(t.IsNull());
    s.Assign(QV_W("wide"));
    EXPECT_EQ(Show(s), "[wide]");
    s.Assign(static_cast<const WideChar*>(nullptr));
    EXPECT_TRUE(s.IsNull());
}

TEST(HeapString, WideTextConvertsThroughTheAnsiCodePage) {
    EXPECT_EQ(Show(HeapString(QV_W("plain"))), "[plain]");
    EXPECT_EQ(Show(HeapString(QV_W(""))), "[]");
    EXPECT_TRUE(HeapString(static_cast<const WideChar*>(nullptr)).IsNull());
    // A character outside the code page gives a replacement, never null.
    const HeapString foreign(QV_W("a\u3042b"));
    ASSERT_FALSE(foreign.IsNull());
    EXPECT_EQ(foreign.text()[0], 'a');
#ifdef _WIN32
    EXPECT_EQ(Show(foreign), "[a?b]");
#else
    // The literal is split because a hex escape takes in as many hex digits as follow, and b is
    // one of them: \x82b would be read as a single escape.
    EXPECT_EQ(Show(foreign), "[a\xE3\x81\x82" "b]");
#endif
}

// The wide string follows the same rules for null and empty. Narrow text is converted on the way
// in, so narrow and wide pieces can be appended in turn, and Release brings the string back to
// null.
TEST(WideHeapString, ConvertsCopiesAndAppends) {
#ifndef _WIN32
    EXPECT_EQ(Show(WideHeapString("caf\xC3\xA9")), "[caf\\u00E9]");  // the ANSI code page is UTF-8 here
#endif
    EXPECT_EQ(Show(WideHeapString("plain")), "[plain]");
    EXPECT_EQ(Show(WideHeapString(static_cast<const char*>(nullptr))), "(null)");
    EXPECT_EQ(Show(WideHeapString(QV_W(""))), "[]");
    WideHeapString s;
    s.Append(static_cast<const WideChar*>(nullptr));
    EXPECT_EQ(Show(s), "(null)");
    s.Append(QV_W(""));
    EXPECT_EQ(Show(s), "[]");
    s.Append("ab");
    s.Append(QV_W("cd"));
    s.Append(WideHeapString(QV_W("ef")));
    EXPECT_EQ(Show(s), "[abcdef]");
    EXPECT_EQ(s.GetLength(), 6u);
    WideHeapString copy;
    copy.Assign(s);
    copy.Assign(copy);
    EXPECT_EQ(Show(copy), "[abcdef]");
    copy.Assign(WideHeapString());
    EXPECT_EQ(Show(copy), "(null)");
    copy.Assign(QV_W(""));
    EXPECT_EQ(Show(copy), "[]");
    s.Release();
    EXPECT_EQ(Show(s), "(null)");
}

// The old text must not show through: every unit of the path buffer reads as zero, so the length
// is 0 although storage is held.
TEST(WideHeapString, ReservePathBufferGivesZeroedRoomForAPath) {
    WideHeapString s(QV_W("old"));
    ASSERT_TRUE(s.ReservePathBuffer());
    ASSERT_NE(s.text(), nullptr);
    for (uint32_t i = 0; i < platform::kPathBufferUnits; ++i) ASSERT_EQ(s.text()[i], 0) << i;
    EXPECT_EQ(s.GetLength(), 0u);
}

// A null path takes the component as it is, while an empty path counts as a path and gets a
// separator first, so "" plus "b" gives a separator and then b. Expected values are built from
// kPathSeparator, so the table does not depend on which character the platform uses.
TEST(WideHeapString, AppendPathPutsExactlyOneSeparatorAtTheJoint) {
    constexpr WideChar s = platform::kPathSeparator;
    const testing::WideText sep(1, s);
    struct Case {
        const WideChar* path;  // nullptr: a null string
        testing::WideText component;
        const WideChar* componentOrNull;
        testing::WideText expected;
        bool expectNull;
    };
    const testing::WideText a = QV_W("a"), b = QV_W("b");
    const Case cases[] = {
        {nullptr, b, nullptr, b, false},
        {nullptr, sep + b, nullptr, sep + b, false},
        {QV_W("a"), b, nullptr, a + sep + b, false},
        {QV_W("a"), sep + b, nullptr, a + sep + b, false},
        {nullptr, testing::WideText(), nullptr, testing::WideText(), true},
        {QV_W(""), b, nullptr, sep + b, false},
    };
    for (const Case& c : cases) {
        WideHeapString path(c.path);
        // A WideText cannot hold null, so this case passes nullptr itself; a null path must then
        // stay null rather than become empty.
        if (c.expectNull) {
            path.AppendPath(nullptr);
            EXPECT_EQ(path.text(), nullptr);
            continue;
        }
        path.AppendPath(c.component.c_str());
        EXPECT_EQ(Show(path), "[" + Printable(c.expected.c_str()) + "]")
            << Printable(c.path) << " + " << Printable(c.component.c_str());
    }
    // A path that ends in a separator drops one leading separator only.
    WideHeapString ends((a + sep).c_str());
    ends.AppendPath((sep + b).c_str());
    EXPECT_EQ(Show(ends), "[" + Printable((a + sep + b).c_str()) + "]");
    // Three separators meet at this joint, one from the path and two from the component. One is
    // dropped and two remain, so the component's own doubling is not collapsed.
    WideHeapString twice((a + sep).c_str());
    twice.AppendPath((sep + sep + b).c_str());
    EXPECT_EQ(Show(twice), "[" + Printable((a + sep + sep + b).c_str()) + "]");
    WideHeapString kept(QV_W("a"));
    kept.AppendPath(nullptr);
    EXPECT_EQ(Show(kept), "[a]");
}

}  // namespace
}  // namespace qvmime
