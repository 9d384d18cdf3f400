#include "header_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvmime::tool {
namespace {

TEST(DecodeHeaderText, DecodesWordsJoinsNeighboursAndKeepsWhatItCannotRead) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"=?utf-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "Grüße aus Köln"},
        {"=?utf-8?B?S8O2bG4=?= =?utf-8?B?IQ==?=", "Köln!"},
        {"=?utf-8?B?S8O2bG4=?=\r\n =?utf-8?B?IQ==?=", "Köln!"},
        {"=?utf-8?B?S8O2bG4=?==?utf-8?B?IQ==?=", "Köln!"},
        {"a =?utf-8?Q?b?= c", "a b c"},
        {"=?ISO-8859-1?q?K=F6ln?=", "Köln"},
        {"=?utf-8*de?Q?K=C3=B6ln?=", "Köln"},
        {"=?no-such-charset?Q?x?= y", "=?no-such-charset?Q?x?= y"},
        {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        {"=?utf-8?Q?with space?=", "=?utf-8?Q?with space?="},
        {"=?utf-8?Q?open", "=?utf-8?Q?open"},
        {"raw K\xc3\xb6ln", "raw Köln"},
        {"latin K\xf6ln", "latin Köln"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHeaderText(c.given), c.expected) << c.given;
}

TEST(DecodedParameter, JoinsSectionsAndDecodesExtendedValuesInTheirCharacterSet) {
    struct Case {
        std::vector<Parameter> parameters;
        std::string expected;
    };
    const Case cases[] = {
        {{{"filename", "plain.txt", "", ""}}, "plain.txt"},
        {{{"FileName", "=?utf-8?B?S8O2bG4ucGRm?=", "", ""}}, "Köln.pdf"},
        {{{"filename", "R%C3%A9sum%C3%A9.pdf", "utf-8", ""}}, "Résumé.pdf"},
        {{{"filename", "K%F6ln.txt", "iso-8859-1", "de"}}, "Köln.txt"},
        {{{"filename", "fallback.txt", "", ""}, {"filename", "%E2%82%AC.txt", "utf-8", ""}}, "€.txt"},
        {{{"filename*1", "%20Teil%202.txt", "", ""}, {"filename*0", "Gro%C3%9Fer", "utf-8", ""}}, "Großer Teil 2.txt"},
        {{{"filename*0", "long ", "", ""}, {"filename*1", "name.txt", "", ""}}, "long name.txt"},
        {{{"filename*0", "a", "", ""}, {"filename*2", "c", "", ""}}, "a"},
        {{{"filename*1", "no start", "", ""}}, ""},
        {{{"name", "other.txt", "", ""}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodedParameter(c.parameters, "filename"), c.expected) << c.expected;
}

TEST(EncodeHeaderWords, WritesWordsThatDecodeBackInEveryCharacterSetThatHoldsTheText) {
    const char* const texts[] = {
        "Köln",
        "Grüße aus Köln, und noch viel mehr Text, der über die Länge geht",
        "a_b c?d=e",
        "日本語のテキストはとても長いのでいくつかの言葉に分けられます",
    };
    for (const char* text : texts) {
        for (bool useQ : {false, true}) {
            std::string words;
            ASSERT_TRUE(EncodeHeaderWords(text, "utf-8", useQ, &words)) << text;
            EXPECT_EQ(DecodeHeaderText(words), text);
            size_t start = 0;
            while (start < words.size()) {
                size_t end = words.find(' ', start);
                if (end == std::string::npos) end = words.size();
                EXPECT_LE(end - start, 75u) << words;
                start = end + 1;
            }
        }
    }
    std::string latin;
    ASSERT_TRUE(EncodeHeaderWords("Köln", "iso-8859-1", false, &latin));
    EXPECT_EQ(latin, "=?iso-8859-1?B?S/Zsbg==?=");
    std::string refused;
    EXPECT_FALSE(EncodeHeaderWords("日本", "iso-8859-1", false, &refused));
    EXPECT_FALSE(EncodeHeaderWords("Köln", "us-ascii", true, &refused));
}

TEST(HeaderTextForMessage, EncodesOnlyWhatPlainTextCannotCarry) {
    EXPECT_EQ(HeaderTextForMessage("Hello", false), "Hello");
    EXPECT_EQ(HeaderTextForMessage("Bob <bob@example.com>", true), "Bob <bob@example.com>");
    EXPECT_EQ(HeaderTextForMessage("Jörg <j@example.net>", true), "=?utf-8?B?SsO2cmc=?= <j@example.net>");
    EXPECT_EQ(HeaderTextForMessage("\"Jörg W.\" <j@example.net>", true), "=?utf-8?B?SsO2cmcgVy4=?= <j@example.net>");
    EXPECT_EQ(DecodeHeaderText(HeaderTextForMessage("not =?a?Q?word?=", false)), "not =?a?Q?word?=");
    std::string folded = HeaderTextForMessage(std::string(60, 'x') + " ü " + std::string(60, 'y'), false);
    EXPECT_NE(folded.find("\r\n "), std::string::npos) << folded;
    EXPECT_EQ(DecodeHeaderText(folded), std::string(60, 'x') + " ü " + std::string(60, 'y'));
}

}  // namespace
}  // namespace qvmime::tool
