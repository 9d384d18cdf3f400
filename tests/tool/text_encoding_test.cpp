#include "text_encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qvmime::tool {
namespace {

TEST(PercentEscapes, EncodeThenDecodeGivesBackAnyBytes) {
    std::mt19937 random(42);
    for (int round = 0; round < 500; ++round) {
        std::string bytes(random() % 40, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        std::string encoded = PercentEncode(bytes);
        EXPECT_EQ(PercentDecode(encoded), bytes);
        // The encoded form needs no quoting in a parameter.
        EXPECT_EQ(encoded.find_first_of(" -()<>@,:;\\\"/[]?='*"), std::string::npos) << encoded;
    }
}

TEST(PercentEscapes, DecodingLeavesMalformedEscapesAlone) {
    struct Case {
        const char* given;
        std::string expected;
    };
    const Case cases[] = {
        {"R%C3%A9sum%C3%A9.pdf", "R\xc3\xa9sum\xc3\xa9.pdf"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"%%41", "%A"},
        {"a%00b", std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.given), c.expected) << c.given;
}

TEST(Utf8, RejectsMalformedAndReadsLatin1Instead) {
    EXPECT_TRUE(IsValidUtf8("Grüße 日本 \xf0\x9f\x98\x80"));
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xe2\x82"}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    }
    EXPECT_EQ(BytesToUtf8("K\xf6ln"), "K\xc3\xb6ln");
    EXPECT_EQ(BytesToUtf8("K\xc3\xb6ln"), "K\xc3\xb6ln");
}

TEST(Utf16, ConvertsPairsAndReplacesLoneSurrogates) {
    const uint16_t text[] = {'a', 0x00FC, 0x65E5, 0xD83D, 0xDE00, 0xD800, 'b', 0xDC00};
    EXPECT_EQ(Utf16ToUtf8(text, 8), "a\xc3\xbc\xe6\x97\xa5\xf0\x9f\x98\x80\xef\xbf\xbd" "b\xef\xbf\xbd");
}

TEST(Printable, EscapesWhatWouldSteerATerminal) {
    EXPECT_EQ(Printable("plain Grüße"), "plain Grüße");
    EXPECT_EQ(Printable("a\x1b[31mb\r\n"), "a\\x1B[31mb\\x0D\\x0A");
    EXPECT_EQ(Printable("x\xc2\x9by"), "x\\x9By");
    EXPECT_EQ(Printable("r\xe2\x80\xael"), "r\\u{202E}l");
    EXPECT_EQ(Printable("bad\xff"), "bad\\xFF");
    EXPECT_EQ(DisplayWidth("Grüße"), 5u);
}

}  // namespace
}  // namespace qvmime::tool
