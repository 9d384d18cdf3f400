/*
 * Checks MIMEField as a parser fed in pieces, as a writer and as a holder of parameters. Parse can
 * tell that a field has ended only from what follows a line break, so the parsing tests look at
 * both the returned count and IsComplete. The parameter tests set and read back through the
 * field's own calls and pin which outputs change on success and on failure.
 */
#include "headers/mime_field.h"

#include <gtest/gtest.h>

#include <string>

#include "header_test_support.h"

namespace qvmime {
namespace {

using testing::Shown;
using testing::StringStream;

// Returns the number of bytes the field took; when that is less than the text, the rest belongs to
// whatever follows the field.
uint32_t ParseText(MIMEField& field, const std::string& text) {
    return field.Parse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0);
}

TEST(MIMEField, EndsAtTheFirstByteOfTheNextLineWithoutConsumingIt) {
    MIMEField field;
    EXPECT_EQ(ParseText(field, "Subject: a\r\n"), 12u);
    // All 12 bytes are taken, yet the field stays open, because the next line may be a fold that
    // continues the value.
    EXPECT_FALSE(field.IsComplete());
    // The leading space continues the value and the line break is dropped, giving "a b". X starts
    // a new line without white space, so it ends the field and is left out of the count: 4 of 5
    // bytes.
    EXPECT_EQ(ParseText(field, " b\r\nX"), 4u);
    EXPECT_TRUE(field.IsComplete());
    EXPECT_STREQ(field.GetValue(), "a b");
    // A complete field takes no more bytes.
    EXPECT_EQ(ParseText(field, "more"), 0u);
}

TEST(MIMEField, EndsOnACallWithoutBytesAfterALineBreak) {
    MIMEField field;
    ParseText(field, "A: 1\r\n");
    // With no next byte to look at, an empty call after a line break is what closes the last
    // field.
    EXPECT_EQ(field.Parse(nullptr, 0, 0), 0u);
    EXPECT_TRUE(field.IsComplete());
    EXPECT_STREQ(field.GetValue(), "1");
}

TEST(MIMEField, KeepsWhiteSpaceBeforeTheColonInTheName) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
        uint32_t parameters;
    };
    // A field named exactly Received, in any case, keeps its whole value, semicolons included, and
    // gets no parameters. White space before the colon makes it a different name, so the value is
    // split at the semicolon into "a" and one parameter. White space before the name is dropped.
    const Case cases[] = {
        {"  Received: a; b\r\n\r\n", "Received", "a; b", 0},
        {"rEcEiVeD: a; b\r\n\r\n", "rEcEiVeD", "a; b", 0},
        {"Received : a; b=1\r\n\r\n", "Received ", "a", 1},
        {"Received\t: a; b=1\r\n\r\n", "Received\t", "a", 1},
    };
    for (const Case& c : cases) {
        MIMEField field;
        ParseText(field, c.text);
        EXPECT_TRUE(field.IsComplete()) << c.text;
        EXPECT_STREQ(field.GetName(), c.name) << c.text;
        EXPECT_STREQ(field.GetValue(), c.value) << c.text;
        EXPECT_EQ(field.GetParameterCount(), c.parameters) << c.text;
    }
}

TEST(MIMEField, WritesNameColonSpaceValueAndLineEnd) {
    MIMEField field("Content-Type");
    field.SetValue("text/plain");
    StringStream out;
    EXPECT_EQ(field.Write(&out), 0u);
    EXPECT_EQ(out.text, "Content-Type: text/plain\r\n");

    field.SetParameter("charset", "latin1", nullptr, nullptr);
    field.SetParameter("boundary", "a=b", nullptr, nullptr);
    StringStream withParameters;
    EXPECT_EQ(field.Write(&withParameters), 0u);
    // Each parameter goes on its own folded line. The boundary is quoted because its value holds
    // an equals sign, while latin1 goes out bare.
    EXPECT_EQ(withParameters.text, "Content-Type: text/plain;\r\n\tcharset=latin1;\r\n\tboundary=\"a=b\"\r\n");

    MIMEField unnamed(nullptr);
    StringStream bare;
    EXPECT_EQ(unnamed.Write(&bare), 0u);
    EXPECT_EQ(bare.text, ": \r\n");
    // Writing a field does not make it complete.
    EXPECT_FALSE(unnamed.IsComplete());
}

TEST(MIMEField, SetParameterFindsOrAppendsAndKeepsWhatIsNotGiven) {
    MIMEField field("Content-Disposition");
    // A null name fails before a parameter is made, unlike the null value below.
    EXPECT_FALSE(field.SetParameter(nullptr, "v", nullptr, nullptr));
    EXPECT_EQ(field.GetParameterCount(), 0u);

    // A null value fails, and the parameter made for it stays without one.
    EXPECT_FALSE(field.SetParameter("filename", nullptr, "utf-8", "en"));
    ASSERT_EQ(field.GetParameterCount(), 1u);
    HeapString name, value, charset, language;
    ASSERT_TRUE(field.GetParameterAtEx(0, name, value, charset, language));
    EXPECT_STREQ(name.text(), "filename");
    EXPECT_TRUE(value.IsNull());
    // The failed call does not store the character set it was given either.
    EXPECT_TRUE(charset.IsNull());

    // The name matches in any case, so this fills the parameter left by the failed call instead of
    // adding a second one.
    EXPECT_TRUE(field.SetParameter("FILENAME", "\"a b.txt\"", "utf-8", "en"));
    EXPECT_TRUE(field.SetParameter("filename", "c.txt", nullptr, nullptr));
    ASSERT_EQ(field.GetParameterCount(), 1u);
    ASSERT_TRUE(field.GetParameterEx("Filename", value, charset, language));
    EXPECT_STREQ(value.text(), "c.txt");
    // The second call passed null for both, which keeps what the first one set.
    EXPECT_STREQ(charset.text(), "utf-8");
    EXPECT_STREQ(language.text(), "en");

    // An empty text clears.
    EXPECT_TRUE(field.SetParameter("filename", "d.txt", "", nullptr));
    ASSERT_TRUE(field.GetParameterEx("filename", value, charset, language));
    // The character set is now an empty text rather than null, while the null language kept "en".
    EXPECT_STREQ(charset.text(), "");
    EXPECT_STREQ(language.text(), "en");

    EXPECT_TRUE(field.SetParameter("size", "10", nullptr, nullptr));
    ASSERT_TRUE(field.GetParameterAt(1, name, value));
    EXPECT_STREQ(name.text(), "size");
    EXPECT_STREQ(value.text(), "10");
}

TEST(MIMEField, GetParameterLeavesTheOutStringsAloneWhenThereIsNone) {
    MIMEField field("Content-Type");
    field.SetParameter("charset", "utf-8", nullptr, nullptr);
    // Filled beforehand so that any write by a failing call shows. Index 1 is one past the only
    // parameter.
    HeapString name("keep"), value("keep"), charset("keep"), language("keep");
    EXPECT_FALSE(field.GetParameterEx("name", value, charset, language));
    EXPECT_FALSE(field.GetParameterEx(nullptr, value, charset, language));
    EXPECT_FALSE(field.GetParameter("name", value));
    EXPECT_FALSE(field.GetParameterAtEx(1, name, value, charset, language));
    EXPECT_FALSE(field.GetParameterAt(1, name, value));
    for (HeapString* s : {&name, &value, &charset, &language}) EXPECT_STREQ(s->text(), "keep");

    // A found parameter without character set and language gives them null.
    EXPECT_TRUE(field.GetParameterEx("CHARSET", value, charset, language));
    EXPECT_STREQ(value.text(), "utf-8");
    EXPECT_TRUE(charset.IsNull());
    EXPECT_TRUE(language.IsNull());
}

TEST(MIMEField, SetValueCopiesTextEvenFromItsOwnValue) {
    MIMEField field("Subject");
    EXPECT_TRUE(field.SetValue("hello"));
    // The argument points into the text being replaced, so SetValue must copy it before letting
    // the old text go; otherwise it would read released memory.
    EXPECT_TRUE(field.SetValue(field.GetValue() + 2));
    EXPECT_STREQ(field.GetValue(), "llo");
    // Null is accepted and leaves the value null, not empty.
    EXPECT_TRUE(field.SetValue(nullptr));
    EXPECT_EQ(Shown(field.GetValue()), "<null>");
}

}  // namespace
}  // namespace qvmime
