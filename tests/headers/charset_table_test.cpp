/*
 * Checks the lookups between charset names and code pages: first the table's own searches by name
 * and by number, then the two conversion functions that fill the caller's string or integer. The
 * table tests depend on row order, because a search returns the first match and a name can stand
 * in more than one row. The conversion tests also pin that a failed lookup returns false and
 * leaves the output as it was.
 */
#include "headers/charset_table.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime {
namespace {

// Casts each wide character to one byte, so it suits ASCII names only. A null text gives an empty
// string, so the result cannot tell null from empty.
std::string Narrow(const WideHeapString& wide) {
    std::string out;
    for (const WideChar* p = wide.text(); p != nullptr && *p != 0; ++p) out.push_back(static_cast<char>(*p));
    return out;
}

TEST(CharsetTable, SearchesFromTheFirstRow) {
    ASSERT_NE(CharsetTable::FindName("iso-2022-jp"), nullptr);
    EXPECT_EQ(CharsetTable::FindName("iso-2022-jp")->codePage, 50220u);
    EXPECT_EQ(CharsetTable::FindName("ISO-2022-JP")->codePage, 50220u);
    // 50220 and 50222 both answer to iso-2022-jp, while a search for that name must give 50220.
    // Moving the 50222 row in front would break the name lookup.
    EXPECT_STREQ(CharsetTable::FindCodePage(50222)->name, "iso-2022-jp");
    EXPECT_STREQ(CharsetTable::FindCodePage(50220)->name, "iso-2022-jp");
    EXPECT_STREQ(CharsetTable::FindCodePage(20127)->name, "US-ASCII");
    EXPECT_EQ(CharsetTable::FindName("uTf-8")->codePage, 65001u);
    // The trailing space counts as part of the name; nothing is trimmed before comparing.
    EXPECT_EQ(CharsetTable::FindName("utf-8 "), nullptr);
    EXPECT_EQ(CharsetTable::FindName(nullptr), nullptr);
    EXPECT_EQ(CharsetTable::FindCodePage(12345), nullptr);
}

TEST(CharsetTable, EveryRowIsFoundByItsNameAndCodePage) {
    for (const CharsetRow* row = CharsetTable::begin(); row != CharsetTable::end(); ++row) {
        // A name standing twice finds its first row; so does a code page.
        const CharsetRow* byName = CharsetTable::FindName(row->name);
        ASSERT_NE(byName, nullptr) << row->name;
        EXPECT_LE(byName, row) << row->name;
        // Compares names, not row addresses, so a code page may be repeated only under the same
        // spelling. A new row that gives an existing code page a second name fails here.
        EXPECT_STREQ(CharsetTable::FindCodePage(row->codePage)->name, row->name) << row->codePage;
    }
}

TEST(CodePageToCharset, AnswersTwoCodePagesWithoutTheService) {
    WideHeapString name;
    ASSERT_TRUE(CodePageToCharset(1250, name));
    EXPECT_EQ(Narrow(name), "windows-1250");
    ASSERT_TRUE(CodePageToCharset(0, name));
    EXPECT_EQ(Narrow(name), "US-ASCII");
    HeapString narrow;
    ASSERT_TRUE(CodePageToCharset(0, narrow));
    EXPECT_STREQ(narrow.text(), "US-ASCII");
}

TEST(CodePageToCharset, LeavesTheNameAloneForAnUnknownCodePage) {
    WideHeapString name("kept");
    EXPECT_FALSE(CodePageToCharset(0xC0EA0049u, name));
    EXPECT_EQ(Narrow(name), "kept");
    HeapString narrow("kept");
    EXPECT_FALSE(CodePageToCharset(12345, narrow));
    EXPECT_STREQ(narrow.text(), "kept");
}

TEST(CharsetToCodePage, MatchesNamesInAnyCase) {
    struct Case {
        const char* name;
        uint32_t codePage;
    };
    const Case cases[] = {
        {"utf-8", 65001},        {"UTF-8", 65001},       {"Utf-8", 65001},         {"iso-2022-jp", 50220},
        {"ISO-2022-JP", 50220},  {"csISO2022JP", 50221}, {"ISO-8859-1", 28591},    {"KOI8-R", 20866},
        {"Shift_JIS", 932},      {"GB2312", 936},        {"Big5", 950},            {"iso-8859-15", 28605},
        {"unicodeFEFF", 1201},   {"windows-1252", 1252}, {"_autodetect_kr", 50949},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a lookup that writes nothing cannot pass on the previous result.
        uint32_t codePage = 0;
        EXPECT_TRUE(CharsetToCodePage(c.name, &codePage)) << c.name;
        EXPECT_EQ(codePage, c.codePage) << c.name;
    }
}

TEST(CharsetToCodePage, WritesNothingWhenTheNameIsUnknown) {
    for (const char* name : {static_cast<const char*>(nullptr), "", "x-no-such-set", "utf-8 "}) {
        uint32_t codePage = 4242;
        EXPECT_FALSE(CharsetToCodePage(name, &codePage)) << (name != nullptr ? name : "null");
        EXPECT_EQ(codePage, 4242u);
    }
}

}  // namespace
}  // namespace qvmime
