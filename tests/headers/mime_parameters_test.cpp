/*
 * Checks how the parameters after a field value are split, unquoted and written. Most parsing goes
 * through a complete header block, built by FieldText around each parameter text, so the handover
 * from the field value to the parameter list is covered as well. Single MIMEParameter objects are
 * then tested for quoting and for the exact text of each written form. The closing tests join both
 * directions by writing and reading back, and call MIMEParameters directly with its own Reading
 * object.
 */
#include "headers/mime_parameters.h"

#include <gtest/gtest.h>

#include <string>

#include "header_test_support.h"

namespace qvmime {
namespace {

using testing::Fed;
using testing::FeedBytewise;
using testing::FeedCut;
using testing::FeedWhole;
using testing::StringStream;

// A std::string holds the input because some texts contain NUL bytes; the expected text has none,
// so a plain pointer is enough.
struct ParseCase {
    std::string parameters;  // the text after "X: v;"
    const char* expected;    // Describe of the field, without "X|v"
};

// Each parameter text ends its field with CR LF and the empty line. A
// parameter that has no "=" when its field ends is dropped.
const ParseCase kParseCases[] = {
    {" charset=utf-8", " ;charset=utf-8"},
    {" name=\"a b\"", " ;name=a b"},
    {" name=  \"spaced\"  ", " ;name=spaced"},
    {" name=\"", " ;name="},
    {" name=abc\"", " ;name=abc"},
    {" name=\"\"x\"\"", " ;name=\"x\""},
    {" name=", " ;name="},
    {" a =1", " ;a=1"},
    {" boundary = \"X\" ;\r\n\tname\t=\tvalue", " ;boundary=X ;name=value"},
    {" t*=utf-8'en'%41b", " ;t=%41b{utf-8'en}"},
    {" t*=utf-8''text", " ;t=text{utf-8'<null>}"},
    {" t*='en'text", " ;t=text{<null>'en}"},
    {" t*=text", " ;t=text"},
    {" t*=\"utf-8''q\"", " ;t=q{\"utf-8'<null>}"},
    {" t*0=a%20b; t*1*=utf-8''c", " ;t*0=a%20b ;t*1*=utf-8''c"},
    {" t*0*=iso-8859-1'de'%E4; t*1*=%20K%F6ln; t*2=100%25; t*10*=it's",
     " ;t*0*=%E4{iso-8859-1'de} ;t*1*=%20K%F6ln ;t*2=100%25 ;t*10*=it's"},
    {" t*00*=''a; t**=x; t*1a*=y", " ;t*00*=a ;t*=x ;t*1a=y"},
    {" t=it's", " ;t=it's"},
    {" a=1;\r\n\tb=2;\r\n\tc=3", " ;a=1 ;b=2 ;c=3"},
    {" a=1\r\n continued", " ;a=1 continued"},
    {" a=\"x;y\"", " ;a=x;y"},
    {" filename=\"report; final.pdf\"; size=3", " ;filename=report; final.pdf ;size=3"},
    {" a=\"say \\\"hi\\\" \\\\ bye\"", " ;a=say \"hi\" \\ bye"},
    {" filename=\"C:\\TEMP\\photo.png\"", " ;filename=C:\\TEMP\\photo.png"},
    {" a=\" \\;\\\r\n x \"", " ;a= \\;\\ x "},
    {" a=\"x\\\";y\"; b=2", " ;a=x\";y ;b=2"},
    {" a=\"open; b=2", " ;a=open; b=2"},
    {" a=\"x\\\"", " ;a=x\""},
    {" a=back\\slash\\\"; b=\"", " ;a=back\\slash\\ ;b="},
    {";", ""},
    {" a=1;", " ;a=1"},
    {" a=1; ;", " ;a=1"},
    {" ch\r\n\tarset=x", " ;charset=x"},
    {" char\r\n set=x", " ;charset=x"},
    {"\r\n\tcharset=x", " ;charset=x"},
    {" name=\"long\r\n file\r\n\tname.txt\"", " ;name=long file\tname.txt"},
    {" a=\r\n 1", " ;a=1"},
    {" t*=utf-8''a\r\n b", " ;t=a b{utf-8'<null>}"},
    {" no equals sign", " ;no equals sign=<null>"},
    {std::string(" \0na\0me\0=\0\"a\0 b\"\0;\0\r\n\0\tc=\0", 26), " ;name=a b ;c="},
    {std::string(" t\0*=utf-8'\0en'x\0y\r\0\n\0 z", 24), " ;t=xy z{utf-8'en}"},
};

// The empty line at the end proves that the field is over; without it, a following SPACE or TAB
// could still continue the last parameter.
std::string FieldText(const ParseCase& c) { return std::string("X: v;") + c.parameters + "\r\n\r\n"; }

// Quotes are removed in pairs from the outside, so \"\"x\"\" keeps one pair. An open quote holds
// semicolons but not the end of the field. In the extended form, charset and language are split
// off only without a section number or in section 0: t*1*=utf-8''c keeps its apostrophes as part
// of the value.
TEST(MIMEParameters, ReadsQuotedAndExtendedValues) {
    for (const ParseCase& c : kParseCases) {
        Fed fed = FeedWhole(FieldText(c));
        EXPECT_TRUE(fed.complete) << c.parameters;
        EXPECT_EQ(fed.fields, std::string("X|v") + c.expected + "\n") << c.parameters;
        // Counts all but the empty line: "X: v; charset=utf-8" with its CR LF gives 21 of 23
        // bytes.
        EXPECT_EQ(fed.counted, FieldText(c).size() - 2) << c.parameters;
    }
}

TEST(MIMEParameters, GiveTheSameResultForAnyCut) {
    for (const ParseCase& c : kParseCases) {
        std::string text = FieldText(c);
        Fed whole = FeedWhole(text);
        // The cuts also fall between a backslash and the quote it escapes, and between the
        // apostrophes around the language, so those decisions must carry over to the next piece.
        for (size_t cut = 0; cut <= text.size(); ++cut) ASSERT_EQ(FeedCut(text, {cut}), whole) << text << cut;
        EXPECT_EQ(FeedBytewise(text), whole) << text;
    }
}

TEST(MIMEParameter, NeedsQuotesForSpecialCharactersOnly) {
    // Looping over a std::string leaves out the NUL that ends the literal. The hyphen is among the
    // characters that need quotes, which is why "utf-8" is written quoted as a plain value.
    for (char special : std::string(" -()<>@,;:\\\"/[]?=")) {
        MIMEParameter parameter("p");
        // The character stands in the middle because SetValue would remove a quote at the start,
        // and nothing would be left to test.
        parameter.SetValue((std::string("ab") + special + "c").c_str());
        EXPECT_TRUE(parameter.NeedsQuotes()) << special;
    }
    for (const char* plain : {"abcXYZ019", "a.b_c~d%e+f*g'h!i#j$k&l", "\t"}) {
        MIMEParameter parameter("p");
        parameter.SetValue(plain);
        EXPECT_FALSE(parameter.NeedsQuotes()) << plain;
    }
    // Neither an unset nor an empty value asks for quotes, so an empty one is written as a bare
    // "name=".
    MIMEParameter empty("p");
    EXPECT_FALSE(empty.NeedsQuotes());
    empty.SetValue("");
    EXPECT_FALSE(empty.NeedsQuotes());
}

TEST(MIMEParameter, SetValueDropsOneQuoteOnlyWhenItOpens) {
    struct Case {
        const char* text;
        const char* stored;
    };
    // A closing quote is removed only if there was an opening one, and each at most once: three
    // quotes leave one, while abc\" stays whole.
    const Case cases[] = {
        {"\"a b\"", "a b"}, {"\"abc", "abc"}, {"abc\"", "abc\""}, {"\"", ""}, {"\"\"", ""}, {"\"\"\"", "\""}, {"", ""},
    };
    for (const Case& c : cases) {
        MIMEParameter parameter("p");
        EXPECT_TRUE(parameter.SetValue(c.text));
        EXPECT_STREQ(parameter.GetValue(), c.stored) << c.text;
    }
    MIMEParameter parameter("p");
    parameter.SetValue("kept");
    // Null is refused with false, and the stored value survives the call.
    EXPECT_FALSE(parameter.SetValue(nullptr));
    EXPECT_FALSE(parameter.SetCharset(nullptr));
    EXPECT_FALSE(parameter.SetLanguage(nullptr));
    EXPECT_STREQ(parameter.GetValue(), "kept");
}

TEST(MIMEParameter, WritesEachFormOnAContinuationLine) {
    struct Case {
        const char* name;
        const char* value;
        const char* charset;
        const char* language;
        const char* written;
    };
    // A charset or language that is not empty adds the star and the two apostrophes. A name that
    // already ends in a star gets no second one, and its special characters become percent escapes
    // instead of quotes. Numbered sections after 0 omit charset and language even when they are
    // set, as in t*2*=it%27s. An existing percent sign is kept, so %20 does not turn into %2520.
    const Case cases[] = {
        {"charset", "latin1", nullptr, nullptr, ";\r\n\tcharset=latin1"},
        {"charset", "utf-8", nullptr, nullptr, ";\r\n\tcharset=\"utf-8\""},
        {"boundary", "a=b", nullptr, nullptr, ";\r\n\tboundary=\"a=b\""},
        {"title", "hello", "utf-8", nullptr, ";\r\n\ttitle*=utf-8''hello"},
        {"title", "hello", "utf-8", "en", ";\r\n\ttitle*=utf-8'en'hello"},
        {"title", "hello", "", "en", ";\r\n\ttitle*='en'hello"},
        {"title", "a b", "utf-8", "", ";\r\n\ttitle*=utf-8''\"a b\""},
        {"title", "hello", "", "", ";\r\n\ttitle=hello"},
        {"empty", "", nullptr, nullptr, ";\r\n\tempty="},
        {"name", "x\r\nBcc: y", nullptr, nullptr, ";\r\n\tname=\"x\r\n Bcc: y\""},
        {"name", "x\n\r\nbody", nullptr, nullptr, ";\r\n\tname=x\r\n body"},
        {"name", "folded\r\n\tvalue", nullptr, nullptr, ";\r\n\tname=folded\r\n\tvalue"},
        {"name", "say \"hi\" C:\\x", nullptr, nullptr, ";\r\n\tname=\"say \\\"hi\\\" C:\\\\x\""},
        {"title", "a\"b", "utf-8", nullptr, ";\r\n\ttitle*=utf-8''\"a\\\"b\""},
        {"t*1*", "%20K%F6ln", nullptr, nullptr, ";\r\n\tt*1*=%20K%F6ln"},
        {"t*2*", "it's", "utf-8", "en", ";\r\n\tt*2*=it%27s"},
        {"t*0*", "%E4", "iso-8859-1", "", ";\r\n\tt*0*=iso-8859-1''%E4"},
        {"x*", "a\"; b=\"c\r\nBcc: \xFFy", nullptr, nullptr, ";\r\n\tx*=''a%22%3B%20b%3D%22c%0D%0ABcc%3A%20%FFy"},
    };
    for (const Case& c : cases) {
        MIMEParameter parameter(c.name);
        parameter.SetValue(c.value);
        // Null in the table means the setter is not called at all, which is a different case from
        // setting an empty string.
        if (c.charset != nullptr) parameter.SetCharset(c.charset);
        if (c.language != nullptr) parameter.SetLanguage(c.language);
        StringStream out;
        EXPECT_EQ(parameter.Write(&out), 0u);
        EXPECT_EQ(out.text, c.written) << c.name << "=" << c.value;
    }
}

// A value written in quotes reads back as the one value it was, whatever
// quotes, backslashes and semicolons it holds.
TEST(MIMEParameters, QuotedValuesReadBackAsWritten) {
    // Unless the inner quotes are escaped, the first value would read back as two filename
    // parameters. The lone backslash must be doubled, or it would escape the closing quote.
    const char* const values[] = {"x\"; filename=\"evil.exe", "C:\\TEMP\\photo.png", "a\\\"b; c=\"d\\", "\\"};
    for (const char* value : values) {
        MIMEHeaders written;
        MIMEField* field = written.CreateField("Content-Disposition");
        field->SetValue("attachment");
        field->SetParameter("filename", value, nullptr, nullptr);
        StringStream out;
        ASSERT_EQ(written.Write(&out), 0u);
        const Fed fed = FeedWhole(out.text + "\r\n");
        EXPECT_EQ(fed.fields, std::string("Content-Disposition|attachment ;filename=") + value + "\n") << out.text;
    }
}

// Sections in the extended form keep it through a decode and an encode, so
// that their percent escapes keep their meaning.
TEST(MIMEParameters, ExtendedSectionsWriteBackAsRead) {
    // Laid out exactly as Write does it, with CR LF and TAB in front of each parameter, so that
    // the output can be compared byte for byte.
    const std::string block =
        "Content-Disposition: attachment;\r\n\tfilename*0*=iso-8859-1'de'%E4;\r\n\tfilename*1*=%20K%F6ln;"
        "\r\n\tfilename*2=100%25.txt;\r\n\tx*=utf-8''%C3%A9%20a\r\n\r\n";
    MIMEHeaders headers;
    MIMEHeaders::Reading reading;
    headers.Parse(reading, reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()), 0);
    StringStream out;
    ASSERT_EQ(headers.Write(&out), 0u);
    // The text shows what a comparison of values would miss: section 2 has no star at its end, so
    // its %25 is literal text and must not gain the extended form.
    EXPECT_EQ(out.text, block);
}

TEST(MIMEParameters, EmptyListWritesNothing) {
    MIMEParameters parameters;
    StringStream out;
    EXPECT_EQ(parameters.Write(&out), 0u);
    EXPECT_EQ(out.writes, 0u);
    EXPECT_EQ(parameters.FindParameter("a"), nullptr);
    // A null name creates no parameter, and the list stays empty.
    EXPECT_EQ(parameters.CreateParameter(nullptr), nullptr);
    EXPECT_EQ(parameters.count(), 0u);
}

TEST(MIMEParameters, ConsumeNothingOnceTheFieldHasEnded) {
    MIMEParameters parameters;
    MIMEParameters::Reading reading;
    const std::string text = " a=1\r\nNext: x";
    // Six bytes are " a=1" and its CR LF. The N after them shows that the field is over but is
    // left for the caller; a SPACE or TAB in its place would have continued the value.
    EXPECT_EQ(parameters.Parse(reading, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())),
              6u);
    EXPECT_TRUE(reading.complete());
    // The Reading object remembers the end of the field, so the name of the next field cannot slip
    // in as a parameter.
    EXPECT_EQ(parameters.Parse(reading, reinterpret_cast<const uint8_t*>("Next"), 4), 0u);
    ASSERT_EQ(parameters.count(), 1u);
    EXPECT_STREQ(parameters.GetAt(0)->GetName(), "a");
}

}  // namespace
}  // namespace qvmime
