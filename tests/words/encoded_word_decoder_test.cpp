#include "words/encoded_word_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/wide_text.h"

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

// An encoded word and the text it decodes to.
struct WordCase {
    const char* word;
    const WideChar* text;
};

template <size_t N>
void ExpectDecodes(const WordCase (&cases)[N]) {
    for (const WordCase& c : cases) {
        const WideHeapString decoded = DecodeEncodedWords(c.word);
        EXPECT_EQ(testing::Printable(decoded.text()), testing::Printable(c.text)) << c.word;
    }
}

// Subjects in the character sets of Korean, Japanese and Chinese mail, as
// mail programs write them, decode to the same text on both builds: the
// Japanese ones with the "No." sign and a circled digit of the extension
// rows, the Korean ones under both of their usual names (one with a
// syllable that only the unified Hangul code page holds).
TEST(DecodeEncodedWords, DecodesEastAsianSubjectsOfRealMail) {
    const WordCase cases[] = {
        {"=?euc-kr?B?W7D4wfZdIMi4wMcgvsizuw==?=", QV_W("[\uACF5\uC9C0] \uD68C\uC758 \uC548\uB0B4")},
        {"=?EUC-KR?Q?=C8=B8=C0=C7?=", QV_W("\uD68C\uC758")},
        {"=?ks_c_5601-1987?B?vsiz58fPvLy/5CCMY7nmsKLHzw==?=",
         QV_W("\uC548\uB155\uD558\uC138\uC694 \uB620\uBC29\uAC01\uD558")},
        {"=?ISO-2022-JP?B?GyRCQEE1YT1xLWIbKEIxMhskQiRON28bKEIgGyRCLSEbKEI=?=",
         QV_W("\u8ACB\u6C42\u66F8\u211612\u306E\u4EF6 \u2460")},
        {"=?ISO-2022-JP?B?GyRCRnxLXDhsJWEhPCVrJUYlOSVIGyhCICh0ZXN0aW5nIEph?=",
         QV_W("\u65E5\u672C\u8A9E\u30E1\u30FC\u30EB\u30C6\u30B9\u30C8 (testing Ja")},
        {"=?iso-2022-jp?Q?=1B$B-b=1B(B?=", QV_W("\u2116")},
        {"=?shift_jis?B?gqiSbYLngrmHgg==?=", QV_W("\u304A\u77E5\u3089\u305B\u2116")},
        {"=?euc-jp?B?xvzL3Ljs?=", QV_W("\u65E5\u672C\u8A9E")},
        {"=?gb2312?B?xOO6ww==?=", QV_W("\u4F60\u597D")},
        {"=?big5?B?pKSk5Q==?=", QV_W("\u4E2D\u6587")},
    };
    ExpectDecodes(cases);
}

// The names and aliases that real mail gives its character sets, the "-i"
// and "-e" forms of Arabic and Hebrew among them, decode on both builds.
TEST(DecodeEncodedWords, DecodesCharacterSetNamesOfRealMail) {
    const WordCase cases[] = {
        {"=?iso-8859-8-i?B?+ezl7Q==?=", QV_W("\u05E9\u05DC\u05D5\u05DD")},
        {"=?ISO-8859-8-E?B?+ezl7Q==?=", QV_W("\u05E9\u05DC\u05D5\u05DD")},
        {"=?ISO-8859-6-E?B?0+TH5Q==?=", QV_W("\u0633\u0644\u0627\u0645")},
        {"=?iso-8859-6-i?B?0+TH5Q==?=", QV_W("\u0633\u0644\u0627\u0645")},
        {"=?cp1252?B?Y2Fm6SCA?=", QV_W("caf\u00E9 \u20AC")},
        {"=?cp1251?B?z/Do4uXy?=", QV_W("\u041F\u0440\u0438\u0432\u0435\u0442")},
        {"=?latin1?B?ZmHnYWRl?=", QV_W("fa\u00E7ade")},
        {"=?x-mac-cyrillic?B?j/Do4uXy?=", QV_W("\u041F\u0440\u0438\u0432\u0435\u0442")},
        {"=?x-mac-ce?B?/JdkkA==?=", QV_W("\u0141\u00F3d\u017A")},
        {"=?macintosh?B?Q3KPbWU=?=", QV_W("Cr\u00E8me")},
        {"=?koi8-u?B?t9bByw==?=", QV_W("\u0407\u0436\u0430\u043A")},
        {"=?cp850?B?QaRv?=", QV_W("A\u00F1o")},
        {"=?ibm866?B?8KY=?=", QV_W("\u0401\u0436")},
        {"=?windows-874?B?ysfRyrTV?=", QV_W("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35")},
        {"=?gb18030?B?1tDOxA==?=", QV_W("\u4E2D\u6587")},
        {"=?big5-hkscs?B?pKSk5Q==?=", QV_W("\u4E2D\u6587")},
        {"=?cp949?B?jGM=?=", QV_W("\uB620")},
        {"=?hz-gb-2312?B?fntEYzpDfn0=?=", QV_W("\u4F60\u597D")},
        {"=?iso-2022-kr?B?GyQpQw4wIQ8=?=", QV_W("\uAC00")},
        {"=?utf-7?B?K1plVm5MSXFlLQ==?=", QV_W("\u65E5\u672C\u8A9E")},
    };
    ExpectDecodes(cases);
}

}  // namespace
}  // namespace qvmime
