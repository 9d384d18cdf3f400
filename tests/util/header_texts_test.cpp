/*
 * Checks the conversion of mail header text in both directions: encoded words to UTF-8, UTF-8 to
 * encoded words, and whole fields set on a message and read back. The tables run through
 * DecodedHeader, Encoded and Text, which ask for the size first and then for the text, and turn a
 * failed call into "<fail CODE>", so error codes compare like ordinary results. The encoding tests
 * decode what they have just encoded, so a fault in decoding can make them fail as well. Each test
 * builds its own messages and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util_test_support.h"

namespace qvmime_util_test {
namespace {

struct Case {
    std::string given;
    std::string expected;
};

// White space between two neighbouring words vanishes, folded or not, so "Grüße aus" and "Köln"
// give "Grüße ausKöln"; next to plain text it stays, as in "a b c". A word with an unknown
// charset, an unknown encoding letter, a space inside or no end is kept as written. Raw bytes
// outside words are read as UTF-8 where they form it (C3 B6 is ö), otherwise as single-byte text
// (F6 is ö, 80 is €).
TEST(DecodeHeaderText, DecodesWordsJoinsNeighboursAndKeepsWhatItCannotRead) {
    const Case cases[] = {
        {"=?utf-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "Grüße aus Köln"},
        {"=?utf-8?B?S8O2bG4=?= =?utf-8?B?IQ==?=", "Köln!"},
        {"=?utf-8?B?S8O2bG4=?=\r\n =?utf-8?B?IQ==?=", "Köln!"},
        {"=?utf-8?B?S8O2bG4=?==?utf-8?B?IQ==?=", "Köln!"},
        {"=?utf-8?Q?Gr=C3=BC=C3=9Fe_aus?= =?iso-8859-1?B?S/Zsbg==?=", "Grüße ausKöln"},
        {"a =?utf-8?Q?b?= c", "a b c"},
        {"folded\r\n\tline", "folded\tline"},
        {"=?utf-8*de?Q?K=C3=B6ln?=", "Köln"},
        // A character cut between two words comes out whole.
        {"=?utf-8?B?4oI=?= =?utf-8?B?rA==?=", "€"},
        {"=?no-such-charset?Q?x?= y", "=?no-such-charset?Q?x?= y"},
        {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        {"=?utf-8?Q?with space?=", "=?utf-8?Q?with space?="},
        {"=?utf-8?Q?open", "=?utf-8?Q?open"},
        {"=?=?=?utf-8?Q?x?=", "=?=?x"},
        {"raw K\xc3\xb6ln", "raw Köln"},
        {"latin K\xf6ln \x80", "latin Köln €"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodedHeader(c.given), c.expected) << c.given;
}

// Subjects of real mail in the character sets they arrive in.
TEST(DecodeHeaderText, ReadsSubjectsInTheCharacterSetsOfRealMail) {
    const Case cases[] = {
        {"=?iso-8859-1?Q?R=E9union_=E0_Z=FCrich?=", "Réunion à Zürich"},
        {"=?ISO-8859-2?Q?Zg=B3oszenie_=BF=F3=B3te?=", "Zgłoszenie żółte"},
        {"=?iso-8859-15?Q?Prix_=A4_100?=", "Prix € 100"},
        {"=?windows-1252?Q?=93quoted=94_=96_dash?=", "“quoted” – dash"},
        {"=?windows-1251?B?z/Do4uXy?=", "Привет"},
        {"=?koi8-r?B?8NLJ18XU?=", "Привет"},
        {"=?iso-8859-7?B?xfX34fHp8/T+?=", "Ευχαριστώ"},
        {"=?shift_jis?B?k/qWe4zqgsyMj5a8?=", "日本語の件名"},
        {"=?iso-2022-jp?B?GyRCRnxLXDhsJE43b0w+GyhC?=", "日本語の件名"},
        {"=?ks_c_5601-1987?B?x9Gxub7uIMGmuPE=?=", "한국어 제목"},
        {"=?gb2312?B?1tDOxNb3zOI=?=", "中文主题"},
        {"=?big5?B?pKSk5aVEw0Q=?=", "中文主題"},
        {"=?utf-8?B?8J+YgCBFbW9qaQ==?=", "😀 Emoji"},
        {"=?us-ascii?Q?plain_ascii?=", "plain ascii"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodedHeader(c.given), c.expected) << c.given;

    // The wide form counts UTF-16 units, not characters: the emoji takes a surrogate pair, then
    // come the space, the "a" and the terminator, which makes 5. On input, length holds the room
    // in the buffer.
    QVMIME_WCHAR wide[16];
    QVMIME_U32 length = 16;
    ASSERT_TRUE(QVMIMEUtilDecodeHeaderTextW("=?utf-8?B?8J+YgCBh?=", wide, &length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(wide[0], 0xD83D);
    EXPECT_EQ(wide[1], 0xDE00);
    EXPECT_EQ(wide[3], 'a');
}

// Text full of "=?" that never closes is read in one pass.
TEST(DecodeHeaderText, ReadsUnclosedWordStartsOfAnyNumber) {
    // The pieces break off at different places: after the opening, inside the text and before the
    // encoding letter. At 4 MiB, a search for the end begun anew at each opening would take time
    // growing with the square of the length.
    for (const char* piece : {"=?a", "=?utf-8?q?abc ", "=?utf-8?"}) {
        std::string text;
        while (text.size() < 4 * 1024 * 1024) text += piece;
        // Names only the piece on failure, since the text itself is megabytes long.
        EXPECT_EQ(DecodedHeader(text), text) << piece;
    }
}

TEST(GetHeaderText, GivesTheWholeDecodedFieldAndItsCodes) {
    // The lookup by "subject" finds "Subject", so case does not matter. The "; a=b" has the form
    // of a parameter and must still come back as part of the text.
    Entity message(DecodeMessage("Subject: =?utf-8?Q?K=C3=B6ln?=; a=b\r\nX-Empty:\r\n\r\nx\r\n"));
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) {
                  return QVMIMEUtilGetHeaderText(message, "subject", out, length);
              }),
              "Köln; a=b");
    // Prose after a ";" without "=" is kept too.
    Entity prose(DecodeMessage("Subject: Re: Meeting; agenda and notes\r\n\r\nx\r\n"));
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetHeaderText(prose, "Subject", out, length); }),
              "Re: Meeting; agenda and notes");
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetHeaderText(message, "To", out, length); }),
              "<fail " + std::to_string(MIMELIB_E_NO_HEADER) + ">");
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) {
                  return QVMIMEUtilGetHeaderText(nullptr, "To", out, length);
              }),
              "<fail 6>");
}

// Splits an encoded value into its words ("=?...?=").
std::vector<std::string> WordsOf(const std::string& value) {
    // Counts on every "=?" opening a complete word, as in the encoder's output.
    std::vector<std::string> words;
    for (size_t start = value.find("=?"); start != std::string::npos; start = value.find("=?", start + 2)) {
        size_t q1 = value.find('?', start + 2);
        size_t q2 = value.find('?', q1 + 1);
        // Starts behind the third "?", because Q text may begin with "=": in "=?utf-8?Q?=C3=B6?="
        // a search from that "?" itself would take "?=C3" for the end.
        size_t end = value.find("?=", q2 + 1);
        words.push_back(value.substr(start, end + 2 - start));
        start = end;
    }
    return words;
}

TEST(EncodeHeaderText, WritesShortWordsCutBetweenCharactersThatDecodeBack) {
    std::string long_text;
    for (int i = 0; i < 12; ++i) long_text += "Grüße aus Köln, ";
    const struct {
        const char* charset;
        std::string text;
    } cases[] = {
        {"utf-8", "Köln"},
        {"utf-8", long_text},
        {"utf-8", "日本語のテキストはとても長いのでいくつかの言葉に分けられます、もっと長く"},
        {"utf-8", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
        {"iso-8859-1", long_text},
        {"windows-1251", "Привет, как дела? Это длинная тема письма на русском языке"},
        {"shift_jis", "日本語のテキストはとても長いのでいくつかの言葉に分けられます、もっと長く"},
        {"iso-2022-jp", "日本語のテキストはとても長いのでいくつかの言葉に分けられます、もっと長く"},
        {"ks_c_5601-1987", "한국어 제목은 아주 길어서 여러 단어로 나누어 써야 합니다 한국어 제목"},
        {"gb2312", "中文主题非常长所以必须分成几个编码的词来写中文主题非常长"},
    };
    for (const auto& c : cases) {
        for (QVMIME_U32 encoding : {QVMIME_ENCODING_B, QVMIME_ENCODING_Q, QVMIMEUTIL_ENCODING_SHORTER}) {
            // The cast gives both elements the same type, which the braced list needs for its type
            // to be deduced.
            for (QVMIME_U32 flags : {0u, static_cast<unsigned>(QVMIMEUTIL_WORDS_ONLY)}) {
                // The 9 says how many columns of the first line are already taken, as by "Subject:
                // ".
                std::string value = Encoded(c.text, c.charset, encoding, flags, 9);
                ASSERT_EQ(value.find("<fail"), std::string::npos) << c.charset << " " << c.text << " " << value;
                EXPECT_EQ(DecodedHeader(value), c.text) << value;
                for (const std::string& word : WordsOf(value)) {
                    EXPECT_LE(word.size(), 75u) << word;
                    // Each word decodes alone: no character is cut.
                    std::string alone = DecodedHeader(word);
                    // These three bytes are U+FFFD in UTF-8, the replacement for bytes that form
                    // no character; a word ending in half an "ü" would show it.
                    EXPECT_EQ(alone.find("\xef\xbf\xbd"), std::string::npos) << word;
                    // An undecodable word is returned as written, so a remaining "=?" betrays one.
                    // None of the texts contains "=?" itself.
                    EXPECT_EQ(alone.find("=?"), std::string::npos) << word;
                }
                if (flags == 0) {
                    // Walks the folded lines. The last has no line break, so next becomes the size
                    // and the step of 2 ends the loop.
                    for (size_t line = 0, next; line < value.size(); line = next + 2) {
                        next = value.find("\r\n", line);
                        if (next == std::string::npos) next = value.size();
                        // The first line also carries the 9 columns taken before it; later lines
                        // count their leading white space.
                        EXPECT_LE(next - line + (line == 0 ? 9 : 0), 76u) << value;
                    }
                }
            }
        }
    }
}

TEST(EncodeHeaderText, EncodesOnlyWhatPlainTextCannotCarry) {
    // Only the run that needs it is encoded: "Re:" stays plain. The space in "Jörg Müller" goes
    // inside the word, since between two words it would be lost. Text that looks like an encoded
    // word is encoded so that it reads back literally, and a line break so that "Bcc:" cannot
    // start a field. The shorter encoding wins: "Köln" takes 8 characters in B against 9 in Q,
    // "Zusammenfassungsübersicht" 36 against 30.
    const Case cases[] = {
        {"Hello world", "Hello world"},
        {"Re: Köln", "Re: =?utf-8?B?S8O2bG4=?="},
        {"Jörg Müller <j@example.net>", "=?utf-8?B?SsO2cmcgTcO8bGxlcg==?= <j@example.net>"},
        {"not =?a?Q?word?=", "not =?utf-8?B?PT9hP1E/d29yZD89?="},
        {"line\r\nBcc: x", "=?utf-8?B?bGluZQ0KQmNjOg==?= x"},
        {"Zusammenfassungsübersicht", "=?utf-8?Q?Zusammenfassungs=C3=BCbersicht?="},
    };
    for (const Case& c : cases) {
        std::string value = Encoded(c.given, "utf-8", QVMIMEUTIL_ENCODING_SHORTER);
        EXPECT_EQ(value, c.expected) << c.given;
        EXPECT_EQ(DecodedHeader(value), c.given);
    }
    EXPECT_EQ(Encoded("Köln", "iso-8859-1", QVMIME_ENCODING_B), "=?iso-8859-1?B?S/Zsbg==?=");
    // In Q a space is written as "_", so a real "_" has to become "=5F".
    EXPECT_EQ(Encoded("a b_c?d=e", "utf-8", QVMIME_ENCODING_Q, QVMIMEUTIL_WORDS_ONLY), "=?utf-8?Q?a_b=5Fc=3Fd=3De?=");
    // Bad input fails as a whole, with no substitute characters: text the charset lacks, an
    // unknown charset, a line break in the charset name, an unknown encoding, and bytes that are
    // not UTF-8, which decoding would accept.
    EXPECT_EQ(Encoded("日本", "iso-8859-1", QVMIME_ENCODING_B), "<fail " + std::to_string(MIMEUTIL_E_NOT_REPRESENTABLE) + ">");
    EXPECT_EQ(Encoded("Köln", "x-no-such", QVMIME_ENCODING_B), "<fail " + std::to_string(MIMEUTIL_E_UNKNOWN_CHARSET) + ">");
    EXPECT_EQ(Encoded("Köln", "utf-8\r\nBcc:", QVMIME_ENCODING_B), "<fail 87>");
    EXPECT_EQ(Encoded("Köln", "utf-8", 7), "<fail 87>");
    EXPECT_EQ(Encoded("K\xf6ln", "utf-8", QVMIME_ENCODING_B), "<fail " + std::to_string(MIMEUTIL_E_INVALID_TEXT) + ">");
}

// Python's email reads each of these values without a defect, with the
// display names and addresses given.
TEST(SetHeaderText, EncodesDisplayNamesOfAddressesWhole) {
    // Unlike in a subject, the ASCII "Dr." is encoded along with the rest of its name. The quotes
    // go and the comma moves inside the word, where it cannot separate addresses. With "To: " the
    // second case's first line reaches 75 columns after "Bob", so the address moves to the next
    // line.
    const Case cases[] = {
        {"Dr. Jürgen Müller <j@example.org>", "=?utf-8?B?RHIuIErDvHJnZW4gTcO8bGxlcg==?= <j@example.org>"},
        {"\"Müller, Anna\" <a@example.org>, plain@example.org, Bob <b@example.org>",
         "=?utf-8?Q?M=C3=BCller=2C_Anna?= <a@example.org>, plain@example.org, Bob\r\n <b@example.org>"},
        {"Ünal <u@example.org>,\"Ölçer, Ç.\" <o@example.org>",
         "=?utf-8?B?w5xuYWw=?= <u@example.org>, =?utf-8?B?w5Zsw6dlciwgw4cu?=\r\n <o@example.org>"},
    };
    for (const Case& c : cases) {
        Entity message;
        ASSERT_TRUE(QVMIMEUtilSetHeaderText(message, "To", c.given.c_str()));
        // Reads the stored value undecoded, so the exact words and folds are compared.
        std::string value = Text([&](char* out, QVMIME_U32* length) {
            return QVMIMEGetContentHeaderValueEx(message, "To", out, length);
        });
        EXPECT_EQ(value, c.expected) << c.given;
    }
}

TEST(SetHeaderText, SetsAFieldThatReadsBackAsTheText) {
    // The run of 70 "x" after "Subject: " makes 79 columns with no space to fold at, and the last
    // text ends in a space that must survive.
    const std::string subjects[] = {"plain", "Grüße aus Köln", std::string(70, 'x') + " ü " + std::string(70, 'y'),
                                    "日本語の件名とても長い件名日本語の件名とても長い件名日本語の件名とても長い件名",
                                    "trailing space "};
    for (const std::string& subject : subjects) {
        Entity message;
        ASSERT_TRUE(QVMIMEUtilSetHeaderText(message, "Subject", subject.c_str()));
        ASSERT_TRUE(QVMIMEAddPartFromBuffer(message, "x", 1));
        // Goes through the encoded message and a fresh parse, so folding and unfolding are covered
        // too.
        Entity back(DecodeMessage(EncodeMessage(message)));
        EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) {
                      return QVMIMEUtilGetHeaderText(back, "Subject", out, length);
                  }),
                  subject)
            << EncodeMessage(message);
    }
}

}  // namespace
}  // namespace qvmime_util_test
