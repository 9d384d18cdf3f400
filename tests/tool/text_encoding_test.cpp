/*
 * Checks UTF-8 validation, the escaping of control characters for terminal output, and display
 * width.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime::tool {
namespace {

TEST(Utf8, RejectsMalformedSequences) {
    EXPECT_TRUE(IsValidUtf8("Grüße 日本 \xf0\x9f\x98\x80"));
    // In order: a cut sequence, an overlong slash, a surrogate, a value above U+10FFFF, a stray
    // continuation byte and a cut three-byte sequence.
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xe2\x82"}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    }
}

TEST(Printable, EscapesWhatWouldSteerATerminal) {
    EXPECT_EQ(Printable("plain Grüße"), "plain Grüße");
    EXPECT_EQ(Printable("a\x1b[31mb\r\n"), "a\\x1B[31mb\\x0D\\x0A");
    // The bytes C2 9B are one control character, U+009B, so they give a single escape.
    EXPECT_EQ(Printable("x\xc2\x9by"), "x\\x9By");
    EXPECT_EQ(Printable("r\xe2\x80\xael"), "r\\u{202E}l");
    EXPECT_EQ(Printable("bad\xff"), "bad\\xFF");
    EXPECT_EQ(DisplayWidth("Grüße"), 5u);
}

}  // namespace
}  // namespace qvmime::tool
