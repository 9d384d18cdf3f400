/*
 * Checks ScanToken, which copies bytes into a buffer up to a delimiter, and SkipWhiteSpace, which
 * steps over the white space that starts a text. ScanToken's count includes the delimiter it
 * stopped at, and the index names that delimiter counting from 1, with 0 for none. A caller needs
 * both to tell a finished token from one cut short.
 */
#include "headers/header_tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime {
namespace {

TEST(ScanToken, StopsAtTheFirstDelimiterAndReportsItsPosition) {
    struct Case {
        std::string input;
        const char* delimiters;
        uint32_t consumed;
        std::string copied;
        uint32_t index;
    };
    // "value\r\n" consumes 6 bytes, the five letters and the \r, and leaves the \n for the next
    // call. One call takes at most 1024 bytes, delimiter included: after 1023 letters the
    // semicolon still fits, after 1024 it stays unread and the index is 0.
    const Case cases[] = {
        {"name: value", ":", 5, "name", 1},
        {"value\r\n", "\r\n;", 6, "value", 1},
        {"a;b\r\n", "\r\n;", 2, "a", 3},
        {"\nrest", "\r\n;", 1, "", 2},
        {"no delimiter", ";", 12, "no delimiter", 0},
        {"a:b", nullptr, 3, "a:b", 0},
        {"a;b", ";;", 2, "a", 1},
        {std::string("a\0b;", 4), ";", 4, std::string("a\0b", 3), 1},
        {std::string(1500, 'x'), ";", 1024, std::string(1024, 'x'), 0},
        {std::string(1024, 'x') + ";", ";", 1024, std::string(1024, 'x'), 0},
        {std::string(1023, 'x') + ";", ";", 1024, std::string(1023, 'x'), 1},
    };
    for (const Case& c : cases) {
        char output[kTokenBufferSize];
        // Starts at a value no case expects, so the call must write the 0 as well.
        uint32_t index = 99;
        uint32_t consumed = ScanToken(reinterpret_cast<const uint8_t*>(c.input.data()),
                                      static_cast<uint32_t>(c.input.size()), c.delimiters, output, &index);
        EXPECT_EQ(consumed, c.consumed) << c.input.substr(0, 20);
        EXPECT_EQ(index, c.index) << c.input.substr(0, 20);
        // The delimiter is consumed but not compared as copied text, hence one byte less when
        // there is one. The length is given because a token may hold a zero byte.
        EXPECT_EQ(std::string(output, index != 0 ? consumed - 1 : consumed), c.copied) << c.input.substr(0, 20);
    }
}

TEST(ScanToken, ReturnsTheRestOfALongTokenOnTheNextCall) {
    std::string input(1500, 'x');
    char output[kTokenBufferSize];
    uint32_t index = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    EXPECT_EQ(ScanToken(data, 1500, "\r\n", output, &index), 1024u);
    EXPECT_EQ(ScanToken(data + 1024, 1500 - 1024, "\r\n", output, &index), 476u);
    EXPECT_EQ(index, 0u);
    // An input of no bytes must still reset the index.
    index = 7;
    EXPECT_EQ(ScanToken(data, 0, "\r\n", output, &index), 0u);
    EXPECT_EQ(index, 0u);
}

TEST(SkipWhiteSpace, SkipsTheSixWhiteSpaceBytesOnly) {
    struct Case {
        const char* text;
        const char* rest;
    };
    const Case cases[] = {
        {" \t\r\n\v\fword ", "word "}, {"word", "word"}, {"  \t ", ""}, {"", ""}, {"\xA0x", "\xA0x"},
    };
    for (const Case& c : cases) EXPECT_STREQ(SkipWhiteSpace(c.text), c.rest) << c.text;
    EXPECT_EQ(SkipWhiteSpace(nullptr), nullptr);
}

}  // namespace
}  // namespace qvmime
