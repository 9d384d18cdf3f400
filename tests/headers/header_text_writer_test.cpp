/*
 * Checks how WriteHeaderText sends a header value to a stream, turning its line breaks into folds
 * so that text inside a value cannot begin a new field or end the header block. A table fixes
 * exact outputs, random texts check the rules for line starts and blank lines, and a stream that
 * fails midway checks the error path.
 */
#include "headers/header_text_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "header_test_support.h"

namespace qvmime {
namespace {

using testing::StringStream;

TEST(WriteHeaderText, TurnsEveryLineBreakIntoAFold) {
    struct Case {
        const char* text;
        const char* written;
    };
    // A run of breaks and blank lines shrinks to one CRLF. The white space that starts the next
    // line with text is kept, as the tab before "body" is, and a single space is put in where
    // there is none. A break with no text after it is dropped, but white space before it stays:
    // "ends \r\n\t" gives "ends ".
    const Case cases[] = {
        {"plain value", "plain value"},
        {"x\r\nBcc: y", "x\r\n Bcc: y"},
        {"x\n\r\nbody", "x\r\n body"},
        {"x\r\n \t\r\n\r\n\tbody", "x\r\n\tbody"},
        {"x\r\n\r\nBcc: y\r\n\r\n", "x\r\n Bcc: y"},
        {"a\rb", "a\r\n b"},
        {"a\nb", "a\r\n b"},
        {"folded\r\n\tvalue", "folded\r\n\tvalue"},
        {"folded\r\n value", "folded\r\n value"},
        {"bare\n\tfold", "bare\r\n\tfold"},
        {"ends\r\n", "ends"},
        {"ends \r\n\t", "ends "},
        {"\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        StringStream out;
        EXPECT_EQ(WriteHeaderText(&out, c.text), 0u);
        EXPECT_EQ(out.text, c.written) << c.text;
    }
    StringStream single;
    EXPECT_EQ(WriteHeaderText(&single, "no line breaks at all"), 0u);
    EXPECT_EQ(single.writes, 1u);
    StringStream none;
    EXPECT_EQ(WriteHeaderText(&none, nullptr), 0u);
    // A null text still makes one write, of no bytes, and returns 0.
    EXPECT_EQ(none.writes, 1u);
    EXPECT_EQ(none.text, "");
}

// A written line never starts without white space, and never holds white
// space only: either could end the header block for some reader.
TEST(WriteHeaderText, NeverLetsALineStartWithoutWhiteSpaceOrBeBlank) {
    // The fixed seed makes every run use the same texts, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string alphabet = "a :\t\r\n";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        StringStream out;
        ASSERT_EQ(WriteHeaderText(&out, text.c_str()), 0u);
        const std::string& w = out.text;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] == '\r') {
                ASSERT_TRUE(i + 1 < w.size() && w[i + 1] == '\n') << text;
            }
            if (w[i] == '\n') {
                ASSERT_TRUE(i > 0 && w[i - 1] == '\r') << text;
                ASSERT_TRUE(i + 1 < w.size() && (w[i + 1] == ' ' || w[i + 1] == '\t')) << text;
                const size_t next = w.find_first_not_of(" \t", i + 1);
                // Rejects a fold followed by another break or by the end of the text, since either
                // would leave a line of white space only.
                ASSERT_TRUE(next != std::string::npos && w[next] != '\r') << text;
            }
        }
        // Without line breaks the text goes out unchanged.
        if (text.find_first_of("\r\n") == std::string::npos) {
            ASSERT_EQ(w, text);
        }
    }
}

TEST(WriteHeaderText, PassesTheFirstStreamErrorUp) {
    StringStream out;
    // Lets the first write through and fails the second, so "a" is already out when the 5 comes
    // back.
    out.failAt = 1;
    out.failCode = 5;
    EXPECT_EQ(WriteHeaderText(&out, "a\r\nb"), 5u);
    EXPECT_EQ(out.text, "a");
}

}  // namespace
}  // namespace qvmime
