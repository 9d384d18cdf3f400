/*
 * Checks that header text is encoded where needed and decodes back to what went in.
 */
#include "header_words.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime::tool {
namespace {

TEST(HeaderTextForMessage, EncodesOnlyWhatPlainTextCannotCarry) {
    EXPECT_EQ(HeaderTextForMessage("Hello", false), "Hello");
    EXPECT_EQ(HeaderTextForMessage("Bob <bob@example.com>", true), "Bob <bob@example.com>");
    // In an address field the display name alone is encoded and the address stays as it is;
    // SsO2cmc= is the UTF-8 of Jörg.
    EXPECT_EQ(HeaderTextForMessage("Jörg <j@example.net>", true), "=?utf-8?B?SsO2cmc=?= <j@example.net>");
    EXPECT_EQ(HeaderTextForMessage("\"Jörg W.\" <j@example.net>", true), "=?utf-8?B?SsO2cmcgVy4=?= <j@example.net>");
    // ASCII that looks like an encoded word has to survive decoding unchanged.
    EXPECT_EQ(DecodeHeaderText(HeaderTextForMessage("not =?a?Q?word?=", false)), "not =?a?Q?word?=");
    // Over 120 characters call for folding, and decoding must drop the inserted line breaks.
    std::string folded = HeaderTextForMessage(std::string(60, 'x') + " ü " + std::string(60, 'y'), false);
    EXPECT_NE(folded.find("\r\n "), std::string::npos) << folded;
    EXPECT_EQ(DecodeHeaderText(folded), std::string(60, 'x') + " ü " + std::string(60, 'y'));
}

}  // namespace
}  // namespace qvmime::tool
