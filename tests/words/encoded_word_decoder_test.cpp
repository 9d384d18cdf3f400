#include "words/encoded_word_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime {
namespace {

TEST(DecodeQText, TurnsUnderscoresOutsideEscapesIntoSpaces) {
    struct Case {
        std::string encoded;
        std::string bytes;
    };
    const Case cases[] = {
        {"Caf=C3=A9_au_lait", "Caf\xC3\xA9 au lait"},
        {"__", "  "},
        {"a=5Fb", "a_b"},
        {"=5f=4a", "_J"},
        // Malformed escapes keep their underscore byte for byte.
        {"=_x", "=_x"},
        {"=4_", "=4_"},
        {"= _", "=_"},
        {"=ZZ_", "=ZZ "},
        // Soft line breaks vanish; an unfinished escape at the end is dropped.
        {"a=\r\nb_c", "ab c"},
        {"a= \t\r\n_", "a "},
        {"=\nx", "x"},
        {"end=4", "end"},
        {"end=", "end"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeQText(c.encoded), c.bytes) << c.encoded;
}

TEST(ContainsEncodedWords, NeedsAClosingAfterTheFirstOpening) {
    EXPECT_TRUE(ContainsEncodedWords("x =?a?Q?b?= y"));
    EXPECT_TRUE(ContainsEncodedWords("=?="));
    EXPECT_FALSE(ContainsEncodedWords("?= =?a?Q?b?="));
    EXPECT_FALSE(ContainsEncodedWords("=?"));
    EXPECT_FALSE(ContainsEncodedWords(nullptr));
}

TEST(DecodeEncodedWords, GivesNullOnlyForANullText) {
    EXPECT_EQ(DecodeEncodedWords(nullptr).text(), nullptr);
    const WideHeapString empty = DecodeEncodedWords("");
    ASSERT_NE(empty.text(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0u);
}

// A word whose bytes end inside a multi-byte sequence of its character set
// (here an unfinished UTF-7 run) gives what the conversion made of them and
// nothing read past it.
TEST(DecodeEncodedWords, KeepsToWhatAConversionWrote) {
    const WideHeapString decoded = DecodeEncodedWords("=?utf-7?B?SGTFm8?\x9e\xc6" "d29ybGQ=?=");
    ASSERT_NE(decoded.text(), nullptr);
    for (uint32_t i = 0; i < decoded.GetLength(); ++i) EXPECT_NE(decoded.text()[i], 0) << i;
}

}  // namespace
}  // namespace qvmime
