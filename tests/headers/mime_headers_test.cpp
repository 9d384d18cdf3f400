/*
 * Feeds header texts to MIMEHeaders and compares what comes out: the fields as text, whether the
 * block was complete, and how many bytes were counted and passed over. The table blocks go through
 * three checks: the direct result, the result for input cut into pieces, and a write followed by a
 * second parse. Random texts have no expected result of their own, so the parse of the uncut text,
 * or of the same text without NUL bytes, is the standard there. Later tests build headers with
 * CreateField, SetValue and SetParameter and check the exact text Write produces. The progress of
 * a parse lives in a Reading object that is passed to Parse beside the data.
 */
#include "headers/mime_headers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "header_test_support.h"

namespace qvmime {
namespace {

using testing::Describe;
using testing::Fed;
using testing::FeedBytewise;
using testing::FeedCut;
using testing::FeedWhole;
using testing::StringStream;

// A header block: the field lines, the empty line that ends them (may be
// missing) and what follows it. Fed whole, the fields count every byte of
// head except `uncounted` (a CR skipped in front of a field).
struct BlockCase {
    const char* title;
    std::string head;
    // Also decides whether the parse is expected to be complete. It may hold NUL bytes around its
    // CR and LF; they are passed over together with it.
    std::string emptyLine;
    // Must leave no trace in the fields or in either byte count, even when it looks like a header
    // line.
    std::string body;
    // The form Describe gives: name, "|", value, then " ;name=value" for each parameter and a line
    // feed after each field. A charset or language follows the parameter value as
    // {charset'language}, with <null> for the one that is not set.
    std::string fields;
    // Bytes of head that are passed over without being counted. With "a\n" and a NUL as head,
    // three bytes are passed over and two are counted.
    uint32_t uncounted = 0;
};

// Texts with NUL bytes give their length explicitly, because a plain literal would end at the
// first NUL. A field is only finished once the byte after its line break is known, since a SPACE
// or TAB there would continue it: "A: 1\r\nB: 2\r\n" without an empty line yields A alone,
// although all 12 bytes are counted.
const BlockCase kBlocks[] = {
    {"two short fields", "A: 1\r\nB: 2\r\n", "\r\n", "", "A|1\nB|2\n"},
    {"one field", "A: 1\r\n", "\r\n", "", "A|1\n"},
    {"many fields keep their order", "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nF: 6\r\nG: 7\r\nH: 8\r\nI: 9\r\n", "\r\n", "",
     "A|1\nB|2\nC|3\nD|4\nE|5\nF|6\nG|7\nH|8\nI|9\n"},
    {"folded values", "Subject: Hello\r\n world\r\nX-Two: a\r\n  b\r\nX-Tab: c\r\n\t d\r\n", "\r\n", "body",
     "Subject|Hello world\nX-Two|a  b\nX-Tab|c\t d\n"},
    {"Received keeps semicolons; a spaced name is not Received",
     "Received: from a.example by b.example; Tue, 1 Dec 2026 10:00:00 +0000\r\nReceived : x; y=z\r\n", "\r\n",
     "", "Received|from a.example by b.example; Tue, 1 Dec 2026 10:00:00 +0000\nReceived |x ;y=z\n"},
    {"parameters on continuation lines, quoted",
     "Content-Type: multipart/mixed;\r\n\tboundary=\"----=_Part_1\";\r\n\tcharset=us-ascii\r\nMIME-Version: 1.0\r\n",
     "\r\n", "------=_Part_1\r\n", "Content-Type|multipart/mixed ;boundary=----=_Part_1 ;charset=us-ascii\nMIME-Version|1.0\n"},
    {"extended parameters",
     "Content-Disposition: attachment; filename*=utf-8'en'%E2%82%AC%20rates.txt; size=10\r\n"
     "Content-Type: text/plain; title*=us-ascii''hello; x*=abc; part*0=a%20b\r\n",
     "\r\n", "",
     "Content-Disposition|attachment ;filename=%E2%82%AC%20rates.txt{utf-8'en} ;size=10\n"
     "Content-Type|text/plain ;title=hello{us-ascii'<null>} ;x=abc ;part*0=a%20b\n"},
    {"folds keep their white space in Received and address lists",
     "Received: from a.example\r\n\tby b.example; Tue,\r\n 1 Dec 2026\r\n"
     "To: Ann <a@x.example>,\r\n Bob <b@x.example>\r\n",
     "\r\n", "",
     "Received|from a.example\tby b.example; Tue, 1 Dec 2026\nTo|Ann <a@x.example>, Bob <b@x.example>\n"},
    {"bare LF line ends", "A: 1\nB: x;\n y=2\nC: folded\n\tvalue\n", "\n", "body\n", "A|1\nB|x ;y=2\nC|folded\tvalue\n"},
    {"semicolon at the end of the line, CR LF",
     "Content-Type: text/plain; charset=utf-8;\r\nContent-Transfer-Encoding: base64\r\n", "\r\n",
     "SGVsbG8gd29ybGQ=\r\n", "Content-Type|text/plain ;charset=utf-8\nContent-Transfer-Encoding|base64\n"},
    {"semicolon at the end of the line, LF", "Content-Type: text/plain; charset=utf-8;\nContent-Transfer-Encoding: base64\n",
     "\n", "SGVsbG8gd29ybGQ=\n", "Content-Type|text/plain ;charset=utf-8\nContent-Transfer-Encoding|base64\n"},
    {"group with a semicolon and nothing after it", "To: list:;\r\nFrom: a@b.example\r\nSubject: s\r\n", "\r\n", "",
     "To|list:\nFrom|a@b.example\nSubject|s\n"},
    {"parameter name folded at its start and inside",
     "Content-Type: text/plain;\r\n\tcharset=x; na\r\n me=y\r\n", "\r\n", "", "Content-Type|text/plain ;charset=x ;name=y\n"},
    {"empty value, and a continuation after an empty value", "X-Empty:\r\nX-Late:\r\n   spaced\r\nY: z\r\n", "\r\n", "",
     "X-Empty|\nX-Late|spaced\nY|z\n"},
    {"bare CR inside a value, trailing white space kept", "A: 1\r2\r\nB: 3  \r\n", "\r\n", "", "A|12\nB|3  \n"},
    {"prose after a semicolon", "Comments: see; this is prose\r\nX: 1\r\n", "\r\n", "", "Comments|see ;this is prose=<null>\nX|1\n"},
    {"semicolon inside quotes stays in the value", "Content-Type: text/plain; name=\"a;b\"; c =1\r\n", "\r\n", "",
     "Content-Type|text/plain ;name=a;b ;c=1\n"},
    {"text without a colon joins the next name", "garbage line\r\nA: 1\r\n", "\r\n", "", "garbage line\r\nA|1\n"},
    {"lines without a colon join the next name, LF", "a\nb\nA: 1\n", "\n", "", "a\nb\nA|1\n"},
    {"a CR starting a line of a name stays in it", "a\n\rb: 1\n", "\n", "", "a\n\rb|1\n"},
    // The empty line ends the block also after text without a colon; that
    // text is no field, and the body begins after the empty line.
    {"text without a colon before the empty line", "Subject: hi\r\nbroken line\r\n", "\r\n",
     "Body text\r\n", "Subject|hi\n"},
    {"text without a colon before the empty line, LF", "Subject: hi\nbroken line\n", "\n", "Body text\n",
     "Subject|hi\n"},
    {"lines without a colon and nothing else", "a\r\nb\nc\r\n", "\r\n", "X: 1\r\n", ""},
    {"white space without a colon before the empty line", "A: 1\r\nb \r\n", "\r\n", "body", "A|1\n"},
    {"NUL bytes in front of the empty line after text without a colon", std::string("a\n\0", 3),
     std::string("\0\r\0\n", 4), "body", "", 1},
    {"CR in front of a field is skipped, not counted", "\rA: 1\r\n", "\r\n", "", "A|1\n", 1},
    {"only the empty line", "", "\r\n", "A: 1\r\n", ""},
    {"only an LF", "", "\n", "A: 1\r\n", ""},
    {"header lines after the empty line belong to the body", "A: 1\r\n", "\r\n", "B: 2\r\n\r\n", "A|1\n"},
    {"no empty line: the last field waits", "A: 1\r\nB: 2\r\n", "", "", "A|1\n"},
    {"no empty line, input ends inside a value", "A: 1\r\nB: 2", "", "", "A|1\n"},
    {"NUL bytes in names, values and parameters are dropped",
     std::string("Con\0tent-Type: text/pl\0ain; na\0me=\"a\0b\";\r\n\0\tc\0=\0d\r\nX-\0A:\0 1\r\0\n\0", 63), "\r\n",
     "body", "Content-Type|text/plain ;name=ab ;c=d\nX-A|1\n"},
    {"NUL bytes in front of the first field and of the empty line are passed over",
     std::string("\0\r\0A: 1\r\n\0", 10), std::string("\r\0\n", 3), "B: 2\r\n", "A|1\n", 3},
    {"values and names longer than one scan",
     "X-Long: " + std::string(2500, 'v') + "\r\n" + std::string(1500, 'N') + ": w; " + std::string(1100, 'p') + "=" +
         std::string(1030, 'q') + "\r\n",
     "\r\n", "", "X-Long|" + std::string(2500, 'v') + "\n" + std::string(1500, 'N') + "|w ;" + std::string(1100, 'p') +
                     "=" + std::string(1030, 'q') + "\n"},
};

class HeaderBlock : public ::testing::TestWithParam<BlockCase> {};

// Ties the uncut parse to the expected values of the table. The cut test below only compares
// against the uncut parse, so it relies on this one for correctness.
TEST_P(HeaderBlock, ParsesFieldsAndCountsTheirBytes) {
    const BlockCase& c = GetParam();
    Fed whole = FeedWhole(c.head + c.emptyLine + c.body);
    EXPECT_EQ(whole.fields, c.fields);
    EXPECT_EQ(whole.complete, !c.emptyLine.empty());
    // The empty line is never part of this count, while the passed bytes include it: "A: 1\r\nB:
    // 2\r\n" with its empty line gives 12 counted and 14 passed over. Text without a colon counts
    // too, although it yields no field.
    EXPECT_EQ(whole.counted, c.head.size() - c.uncounted);
    // Passed over: everything up to the body.
    EXPECT_EQ(whole.passed, c.head.size() + c.emptyLine.size());
}

TEST_P(HeaderBlock, GivesTheSameResultForAnyCut) {
    const BlockCase& c = GetParam();
    std::string text = c.head + c.emptyLine + c.body;
    Fed whole = FeedWhole(text);
    // Both ends are included, so one of the two pieces may be empty. The comparison takes in the
    // byte counts and the complete flag as well as the fields.
    for (size_t cut = 0; cut <= text.size(); ++cut) ASSERT_EQ(FeedCut(text, {cut}), whole) << "cut at " << cut;
    // Here a boundary falls between all neighbouring bytes at once, so the state must survive even
    // between a CR and its LF, or between a line break and the white space that continues the
    // line.
    EXPECT_EQ(FeedBytewise(text), whole);
}

TEST_P(HeaderBlock, ReadsBackWhatItWrites) {
    const BlockCase& c = GetParam();
    std::string text = c.head + c.emptyLine + c.body;
    MIMEHeaders parsed;
    MIMEHeaders::Reading reading;
    // The result is not checked for completeness: blocks without an empty line run through here
    // too, and then only the finished fields are written.
    parsed.Parse(reading, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0);
    StringStream out;
    ASSERT_EQ(parsed.Write(&out), 0u);
    Fed again = FeedWhole(out.text);
    // Compared with the parsed fields and not with the input text, because writing changes the
    // layout: bare LF line ends become CR LF and each parameter moves to a line of its own.
    EXPECT_EQ(again.fields, Describe(parsed));
    // Without fields Write produces no text at all, not even the empty line, so the second parse
    // could not become complete.
    if (parsed.count() != 0) {
        EXPECT_TRUE(again.complete);
        // The two bytes are the CR LF of the closing empty line. For the single field "A: 1" eight
        // bytes are written and six counted.
        EXPECT_EQ(again.counted, out.text.size() - 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, HeaderBlock, ::testing::ValuesIn(kBlocks),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             // Test names may only hold letters, digits and underscores and must
                             // be unique. The titles contain spaces and commas, so the index is
                             // used.
                             return "Case" + std::to_string(info.index);
                         });

// Any text at all, built from the bytes the grammar reacts to, parses to
// the same fields whatever the cut.
TEST(MIMEHeaders, GivesTheSameResultForAnyCutOfArbitraryText) {
    // The fixed seed gives the same texts on each run, so a failing text can be reproduced.
    std::mt19937 random(11);
    // Two ordinary letters against ten characters with a meaning in the grammar, so even short
    // texts are dense with separators, quotes and line breaks.
    const std::string alphabet = "ab:;= \t\r\n\"'*";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        Fed whole = FeedWhole(text);
        // There is no expected text for random input; the check is only that a cut changes
        // nothing. A text has at most 39 bytes, which keeps trying all its cuts cheap.
        for (size_t cut = 0; cut <= text.size(); ++cut) ASSERT_EQ(FeedCut(text, {cut}), whole) << text << cut;
        ASSERT_EQ(FeedBytewise(text), whole) << text;
    }
}

// A NUL cannot stand in a text: it is left out of names, values and
// parameters alike, whatever the cut, so a block with NULs parses like the
// same block without them.
TEST(MIMEHeaders, LeavesOutNulBytesWhateverTheCut) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes inside the literals. The last block puts 300 of them
    // between the colon and the value, so a long run must disappear without counting as the start
    // of the value.
    const std::string blocks[] = {
        "Con\0\0tent-Type: text/plain\r\n\r\n"s,
        "Subject: a\0b\r\n\tfolded\0\0 on\r\nX: 1\r\n\r\n"s,
        "\0\0 Lead: \0 value\r\n\r\n"s,
        "Content-Type: text/plain; char\0set=\"u\0tf-8\"; b*=us-ascii'en'%41\0\r\n\r\n"s,
        "A: " + std::string(300, '\0') + "x\r\n\r\n",
    };
    for (const std::string& text : blocks) {
        std::string withoutNul;
        for (char c : text) {
            if (c != '\0') withoutNul += c;
        }
        // Only the fields can be compared with the stripped text: dropped NUL bytes inside a field
        // still count, so the byte counts of the two differ.
        const std::string expected = FeedWhole(withoutNul).fields;
        EXPECT_EQ(FeedWhole(text).fields, expected);
        // The cuts run over the text with its NUL bytes, so they also fall before, between and
        // after them.
        for (size_t cut = 0; cut <= text.size(); ++cut) ASSERT_EQ(FeedCut(text, {cut}).fields, expected) << cut;
        EXPECT_EQ(FeedBytewise(text).fields, expected);
    }
}

// Arbitrary text as above with NUL bytes anywhere, also right after a line
// break and between fields, where the parsers decide on one byte: the same
// fields as the text without them, whatever the cut.
TEST(MIMEHeaders, ParsesArbitraryTextWithNulBytesLikeTheTextWithout) {
    std::mt19937 random(12);
    // The length of 16 takes in the 12 visible or white space characters, the three NULs written
    // out and the one that ends the literal, so on average a quarter of the bytes are NUL.
    const std::string alphabet("ab:;= \t\r\n\"'*\0\0\0", 16);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        std::string withoutNul = text;
        std::erase(withoutNul, '\0');
        Fed whole = FeedWhole(text);
        Fed stripped = FeedWhole(withoutNul);
        // Fields and completeness must match the stripped text; the byte counts are left out here.
        // The cut checks below compare the same text with itself and therefore include them.
        ASSERT_EQ(whole.fields, stripped.fields) << ::testing::PrintToString(text);
        ASSERT_EQ(whole.complete, stripped.complete) << ::testing::PrintToString(text);
        for (size_t cut = 0; cut <= text.size(); ++cut)
            ASSERT_EQ(FeedCut(text, {cut}), whole) << ::testing::PrintToString(text) << cut;
        ASSERT_EQ(FeedBytewise(text), whole) << ::testing::PrintToString(text);
    }
}

// Names, values and parameters far longer than one scan step arrive whole,
// whatever the cuts (they are gathered in pieces and kept once complete).
TEST(MIMEHeaders, LongNamesValuesAndParametersArriveWhole) {
    const std::string name = "X-" + std::string(100000, 'n');
    const std::string value(3 * 1024 * 1024, 'v');
    const std::string parameter(1024 * 1024, 'p');
    const std::string text = name + ": " + value + "\r\nContent-Type: text/plain; name=\"" + parameter + "\"\r\n\r\n";
    std::vector<size_t> cuts;
    // Steps of 997, a prime, do not line up with a scan size that is a power of two, so the
    // boundaries wander through the scanned pieces. Trying each single cut of a text of over four
    // million bytes would be far too slow.
    for (size_t at = 997; at < text.size(); at += 997) cuts.push_back(at);
    for (const Fed& fed : {FeedWhole(text), FeedCut(text, cuts)}) {
        EXPECT_TRUE(fed.complete);
        EXPECT_EQ(fed.fields, name + "|" + value + "\nContent-Type|text/plain ;name=" + parameter + "\n");
    }
}

TEST(MIMEHeaders, ConsumesNothingOnceComplete) {
    MIMEHeaders headers;
    MIMEHeaders::Reading reading;
    const std::string text = "A: 1\r\n\r\nB: 2\r\n";
    // The return value is the counted bytes: six for "A: 1\r\n", without the two of the empty line
    // that was also read.
    EXPECT_EQ(
        headers.Parse(reading, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0),
        6u);
    ASSERT_TRUE(reading.complete());
    // Completion is remembered in the Reading object, so further data is refused with 0 and no
    // field C appears.
    EXPECT_EQ(headers.Parse(reading, reinterpret_cast<const uint8_t*>("C: 3\r\n"), 6, 0), 0u);
    EXPECT_EQ(Describe(headers), "A|1\n");
}

TEST(MIMEHeaders, FindsTheFirstFieldOfANameWithoutRegardToCase) {
    MIMEHeaders headers;
    EXPECT_EQ(headers.FindField("Content-Type"), nullptr);
    MIMEField* first = headers.CreateField("Content-Type");
    // Creating a field never merges it with one of the same name. Both stay in the list, and a
    // search returns the earlier one.
    MIMEField* second = headers.CreateField("CONTENT-TYPE");
    headers.CreateField("X-Other");
    EXPECT_EQ(headers.FindField("content-type"), first);
    EXPECT_NE(first, second);
    // A name that is only the beginning of a field name does not match; the whole name has to.
    EXPECT_EQ(headers.FindField("Content-Typ"), nullptr);
    EXPECT_EQ(headers.FindField(nullptr), nullptr);
    // A null name creates nothing, so the count below stays at the three real fields.
    EXPECT_EQ(headers.CreateField(nullptr), nullptr);
    EXPECT_EQ(headers.count(), 3u);
}

TEST(MIMEHeaders, WritesFieldsInOrderAndTheEmptyLine) {
    MIMEHeaders headers;
    StringStream empty;
    // An empty set succeeds without touching the stream: no write at all and no empty line.
    EXPECT_EQ(headers.Write(&empty), 0u);
    EXPECT_EQ(empty.writes, 0u);

    headers.CreateField("X-A")->SetValue("1");
    headers.CreateField("x-a")->SetValue("2");
    StringStream out;
    EXPECT_EQ(headers.Write(&out), 0u);
    // Names keep the case they were created with, and repeated names are written separately in the
    // order of creation.
    EXPECT_EQ(out.text, "X-A: 1\r\nx-a: 2\r\n\r\n");
    EXPECT_EQ(out.endFlags, 0u);
}

TEST(MIMEHeaders, StopsWritingAtTheFirstStreamError) {
    MIMEHeaders headers;
    MIMEField* field = headers.CreateField("Content-Type");
    field->SetValue("text/plain");
    // Empty charset and language select the plain form. Together with the extended, quoted
    // parameter below, the failure loop passes through the writes of both forms.
    field->SetParameter("charset", "utf-8", "", "");
    field->SetParameter("title", "a b", "utf-8", "en");
    headers.CreateField("Subject")->SetValue("x");
    StringStream all;
    // A run without failure comes first to learn the number of writes, so that the loop can let
    // each one fail in turn.
    ASSERT_EQ(headers.Write(&all), 0u);
    for (uint32_t failAt = 0; failAt < all.writes; ++failAt) {
        StringStream out;
        out.failAt = failAt;
        out.failCode = 112;
        // The code of the stream comes back unchanged, whether the failure hits a name, a value, a
        // parameter or the final empty line.
        EXPECT_EQ(headers.Write(&out), 112u) << failAt;
        // Nothing is written after the failure; the failed write itself is not counted.
        EXPECT_EQ(out.writes, failAt);
    }
}

TEST(MIMEHeaders, CallerValuesCannotAddHeaderLinesOrABody) {
    MIMEHeaders headers;
    // A line break in a value is written as a fold with a SPACE after it, so "Bcc: y" becomes a
    // continuation of Subject instead of a field.
    headers.CreateField("Subject")->SetValue("x\r\nBcc: y");
    MIMEField* type = headers.CreateField("Content-Type");
    // A run of line breaks shrinks to one fold. Written as it stands, the LF and CR LF would form
    // an empty line and end the block early.
    type->SetValue("x\n\r\nbody");
    // Charset and language are folded like values. The break at the end of "en\n" has nothing
    // after it and is dropped.
    type->SetParameter("name", "a\r\nBcc: z", "utf-8\r\nX: 1", "en\n");
    // A break already followed by white space is a proper fold and is written as it is, TAB
    // included.
    headers.CreateField("X-Folded")->SetValue("first\r\n\tsecond");
    StringStream out;
    ASSERT_EQ(headers.Write(&out), 0u);
    EXPECT_EQ(out.text,
              "Subject: x\r\n Bcc: y\r\n"
              "Content-Type: x\r\n body;\r\n\tname*=utf-8\r\n X: 1'en'\"a\r\n Bcc: z\"\r\n"
              "X-Folded: first\r\n\tsecond\r\n\r\n");

    // Read back, the block holds the same three fields and ends at its end.
    Fed again = FeedWhole(out.text + "tail");
    EXPECT_TRUE(again.complete);
    EXPECT_EQ(again.counted, out.text.size() - 2);
    EXPECT_EQ(again.fields,
              "Subject|x Bcc: y\nContent-Type|x body ;name=a Bcc: z{utf-8 X: 1'en}\nX-Folded|first\tsecond\n");
}

TEST(MIMEHeaders, ReadsBackCreatedFieldsAndParameters) {
    MIMEHeaders headers;
    MIMEField* type = headers.CreateField("Content-Type");
    type->SetValue("multipart/mixed");
    // The space and the equals signs force quotes in the written text; reading removes them again.
    type->SetParameter("boundary", "=_next part=", nullptr, nullptr);
    type->SetParameter("charset", "utf-8", nullptr, nullptr);
    MIMEField* disposition = headers.CreateField("Content-Disposition");
    disposition->SetValue("attachment");
    disposition->SetParameter("filename", "%E2%82%AC rates.txt", "utf-8", nullptr);
    // Either charset or language alone is enough for the extended form; the missing one stays
    // empty between the apostrophes and reads back as null.
    disposition->SetParameter("title", "plain", nullptr, "en");
    // An empty value is still a value: it is written as "size=" and reads back empty, not as null.
    disposition->SetParameter("size", "", nullptr, nullptr);
    headers.CreateField("Subject")->SetValue("  spaced  ");
    StringStream out;
    ASSERT_EQ(headers.Write(&out), 0u);
    Fed again = FeedWhole(out.text);
    EXPECT_TRUE(again.complete);
    // Leading white space of a value is not kept on reading; everything
    // else reads back as it was set.
    EXPECT_EQ(again.fields,
              "Content-Type|multipart/mixed ;boundary==_next part= ;charset=utf-8\n"
              "Content-Disposition|attachment ;filename=%E2%82%AC rates.txt{utf-8'<null>} ;title=plain{<null>'en}"
              " ;size=\n"
              "Subject|spaced  \n");
    // Writing leaves the object as it was: Subject still has its leading spaces here, though the
    // text read back has lost them.
    EXPECT_EQ(Describe(headers),
              "Content-Type|multipart/mixed ;boundary==_next part= ;charset=utf-8\n"
              "Content-Disposition|attachment ;filename=%E2%82%AC rates.txt{utf-8'<null>} ;title=plain{<null>'en}"
              " ;size=\n"
              "Subject|  spaced  \n");
}

}  // namespace
}  // namespace qvmime
