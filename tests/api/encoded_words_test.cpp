// The encoded-word exports through the public header.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "qvmime/qvmime.h"

namespace {

// The decoded text as UTF-16, or the error code when the call fails.
struct Decoded {
    // When ok is false, text is empty and error holds the code of the call that failed.
    bool ok = false;
    std::u16string text;
    QVMIME_U32 error = 0;
};

// Makes the two calls a real caller makes: one with no buffer to learn the size, one to fetch the
// text. A failure in either is reported the same way, so tests need not tell them apart.
Decoded Decode(const char* text) {
    Decoded result;
    QVMIME_U32 length = 0;
    QVMIMESetLastError(0);
    if (QVMIMEDecodeEncodedWords(text, nullptr, &length) == 0) {
        result.error = QVMIMEGetLastError();
        return result;
    }
    // The length from the first call already includes the NUL and is passed on as the capacity of
    // the second.
    std::basic_string<QVMIME_WCHAR> buffer(length, 0);
    if (QVMIMEDecodeEncodedWords(text, buffer.data(), &length) == 0) {
        result.error = QVMIMEGetLastError();
        return result;
    }
    result.ok = true;
    // Drops the NUL. Writing i + 1 < length avoids length - 1, which would wrap to a huge number
    // for a length of 0. The units are cast one by one because QVMIME_WCHAR need not be the same
    // type as char16_t.
    for (QVMIME_U32 i = 0; i + 1 < length; ++i) result.text.push_back(static_cast<char16_t>(buffer[i]));
    return result;
}

struct Encoded {
    bool ok = false;
    std::string word;
    QVMIME_U32 error = 0;
};

// The same two calls as in Decode, with a byte buffer.
Encoded Encode(const char* text, const char* charset, QVMIME_U32 encoding) {
    Encoded result;
    QVMIME_U32 length = 0;
    QVMIMESetLastError(0);
    if (QVMIMEEncodeEncodedWord(text, charset, encoding, nullptr, &length) == 0) {
        result.error = QVMIMEGetLastError();
        return result;
    }
    std::string buffer(length, '\0');
    if (QVMIMEEncodeEncodedWord(text, charset, encoding, buffer.data(), &length) == 0) {
        result.error = QVMIMEGetLastError();
        return result;
    }
    result.ok = true;
    // The length counts the NUL, which must not become part of the word.
    result.word = buffer.substr(0, length - 1);
    return result;
}

// UTF-16 of a UTF-8 text (valid input only).
std::u16string Utf16Of(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The first byte tells the length of the sequence: 0xC3 starts 2 bytes, 0xE2 starts 3,
        // 0xF0 starts 4. Nothing here checks the bytes, so broken input would give wrong units or
        // a read past the end.
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
        // Each further byte adds its low 6 bits. For C3 A9 the start value 3 becomes 0xC0, and
        // 0x29 makes it 0xE9.
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        if (cp >= 0x10000) {
            // Code points above the basic plane become two units. U+1F600 leaves 0xF600, whose
            // upper part 0x3D gives 0xD83D and whose lower part 0x200 gives 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

struct SubjectCase {
    const char* subject;
    const char16_t* expected;
};

TEST(DecodeEncodedWords, DecodesRealSubjectsInTheirCharsets) {
    // The split words show that bytes have to be joined before they are converted. The three
    // shift_jis words at the end hold 89, then EF 8B, then 63, while the characters are 89 EF and
    // 8B 63; converting word by word would break both.
    const SubjectCase cases[] = {
        {"=?utf-8?Q?Caf=C3=A9_au_lait_=E2=80=93_prix_sp=C3=A9cial?=", u"Café au lait – prix spécial"},
        {"=?iso-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=", u"Grüße aus München"},
        {"=?iso-8859-15?Q?Facture_de_100_=A4_pay=E9e?=", u"Facture de 100 € payée"},
        {"=?windows-1252?Q?=93Angebot=94_f=FCr_Sie_=96_nur_5_=80?=", u"“Angebot” für Sie – nur 5 €"},
        {"=?koi8-r?B?8NLJ18XULCDLwcsgxMXMwT8=?=", u"Привет, как дела?"},
        {"=?shift_jis?B?ie+LY4LMk/qS9oLJgsKCooLE?=", u"会議の日程について"},
        {"=?iso-2022-jp?B?GyRCRnxLXDhsJE4lYSE8JWslRiU5JUgbKEI=?=", u"日本語のメールテスト"},
        {"=?gb2312?B?xOO6w6Osu7bTrbLOvNO74dLp?=", u"你好，欢迎参加会议"},
        {"=?big5?B?wWPF6aSkpOW0+rjVtmyl8w==?=", u"繁體中文測試郵件"},
        // The subject of a real Japanese message, folded into two words; the
        // fold between them goes.
        {"=?ISO-2022-JP?B?GyRCRnxLXDhsJWEhPCVrJUYlOSVIGyhCICh0ZXN0aW5nIEph?=\r\n "
         "=?ISO-2022-JP?B?cGFuZXNlIGVtYWlscyk=?=",
         u"日本語メールテスト (testing Japanese emails)"},
        {"Re: =?UTF-8?B?0J/RgNC40LLQtdGC?= =?Iso-8859-1?q?caf=E9?=", u"Re: Приветcafé"},
        // Long subjects that mail programs split into words in the middle of
        // a character.
        {"=?UTF-8?B?0J/RgNC40A==?=\r\n =?UTF-8?B?stC10YI=?=", u"Привет"},
        {"=?utf-8?Q?=D0=9E=D1=82=D1=87=D1=91=D1?=\r\n\t=?utf-8?Q?=82_.pdf?=", u"Отчёт .pdf"},
        {"=?shift_jis?B?iQ==?= =?shift_jis?B?74s=?= =?shift_jis?B?Yw==?=", u"会議"},
    };
    for (const SubjectCase& c : cases) {
        const Decoded decoded = Decode(c.subject);
        // Stops the test at the first failed decode, since there would be no text to compare.
        ASSERT_TRUE(decoded.ok) << c.subject << " error " << decoded.error;
        EXPECT_EQ(decoded.text, std::u16string(c.expected)) << c.subject;
    }
}

struct DecodeCase {
    const char* name;
    const char* input;
    const char16_t* expected;  // null: fails with 87
};

TEST(DecodeEncodedWords, FollowsTheWordFindingRules) {
    const DecodeCase cases[] = {
        {"plain text", "Hello, world", u"Hello, world"},
        {"Q underscore is a space", "=?utf-8?Q?Caf=C3=A9_au_lait?=", u"Café au lait"},
        {"escaped underscore stays", "=?utf-8?Q?snake=5Fcase?=", u"snake_case"},
        {"escape right after the letter", "=?iso-8859-1?Q?=E9t=E9?=", u"été"},
        {"lower-case letters", "=?utf-8?b?SGk=?= =?utf-8?q?_there?=", u"Hi there"},
        {"white space between words goes, other text stays",
         "=?utf-8?B?b25l?= =?utf-8?B?dHdv?=\t=?utf-8?B?dGhyZWU=?=x=?utf-8?B?Zm91cg==?= \r\n =?utf-8?Q?five?=",
         u"onetwothreexfourfive"},
        {"white space next to plain text stays", "a =?utf-8?Q?b?= c =?utf-8?Q?d?=\r\n e", u"a b c d\r\n e"},
        {"B and Q words in one charset join their bytes", "=?utf-8?B?0J/R?= =?UTF-8?Q?=80?=", u"Пр"},
        {"a word of another letter is plain text", "=?utf-8?Q?a?= =?utf-8?X?b?= =?utf-8?Q?c?=", u"a utf-8?X?b c"},
        {"a dropped word takes the white space around it",
         "=?utf-8?Q?a?= =?x-no-such-set?Q?b?= =?utf-8?Q?c?=", u"ac"},
        {"each word ends at its zero byte", "=?utf-8?Q?a=00b?= =?utf-8?Q?c?=", u"ac"},
        {"unknown charset drops its word", "before =?x-no-such-set?Q?gone?= after", u"before  after"},
        {"other letter keeps the inner text", "see =?utf-8?X?abc?= here", u"see utf-8?X?abc here"},
        {"letter followed by more characters", "=?utf-8?Bxyz?SGk=?=", u"Hi"},
        {"unclosed word keeps the rest", "=?utf-8?B?SGk=?= =?utf-8?Q?abc and more",
         u"Hi =?utf-8?Q?abc and more"},
        {"closing before opening keeps the rest", "a?= b =?utf-8?Q?x?=", u"a?= b =?utf-8?Q?x?="},
        {"one question mark and no second close", "=?utf-8?Q?=41", u"=?utf-8?Q?=41"},
        {"word without question mark", "x =?abc?= y =?utf-8?Q?z?=", u"x =?abc?= y =?utf-8?Q?z?="},
        {"malformed escapes pass through", "=?utf-8?Q?a=ZZb=4?=", u"a=ZZb"},
        {"soft line break vanishes", "=?utf-8?Q?ab=\r\ncd?=", u"abcd"},
        {"empty encoded text", "a =?utf-8?Q?" "?= b", u"a  b"},
        {"base64 ignores white space", "=?utf-8?B?SG Vs\tbG8=?=", u"Hello"},
        {"word ends at its first zero byte", "=?utf-8?Q?ab=00cd?=e", u"abe"},
        {"empty text", "", nullptr},
        {"only a dropped word", "=?x-no-such-set?B?SGk=?=", nullptr},
    };
    for (const DecodeCase& c : cases) {
        const Decoded decoded = Decode(c.input);
        // Text that decodes to nothing is a failure, not an empty success.
        if (c.expected == nullptr) {
            EXPECT_FALSE(decoded.ok) << c.name;
            EXPECT_EQ(decoded.error, QVMIME_ERROR_INVALID_PARAMETER) << c.name;
        } else {
            ASSERT_TRUE(decoded.ok) << c.name << " error " << decoded.error;
            EXPECT_EQ(decoded.text, std::u16string(c.expected)) << c.name;
        }
    }
}

TEST(DecodeEncodedWords, DeliversByTheWideOutBufferConvention) {
    const char* text = "=?utf-8?Q?Caf=C3=A9?=";  // 4 units, 5 with the NUL
    // With a null buffer the incoming value does not matter and is replaced by the size needed.
    QVMIME_U32 length = 100;
    EXPECT_EQ(QVMIMEDecodeEncodedWords(text, nullptr, &length), 1);
    EXPECT_EQ(length, 5u);

    // Filled with ones, so the closing zero must have been written by the call.
    QVMIME_WCHAR exact[5] = {1, 1, 1, 1, 1};
    length = 5;
    ASSERT_EQ(QVMIMEDecodeEncodedWords(text, exact, &length), 1);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(exact[3], 0xE9);
    EXPECT_EQ(exact[4], 0);

    // One unit too few: three letters and a NUL are written, and the "é" is lost. The length stays
    // 4 and does not tell the size needed.
    QVMIME_WCHAR small[4] = {1, 1, 1, 1};
    length = 4;
    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEDecodeEncodedWords(text, small, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(small[2], 'f');
    EXPECT_EQ(small[3], 0);

    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEDecodeEncodedWords(text, exact, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEDecodeEncodedWords(nullptr, exact, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);

    QVMIMESetLastError(77);
    // The short buffer was tried with 4, so the capacity has to be raised again for this one.
    length = 5;
    EXPECT_EQ(QVMIMEDecodeEncodedWords(text, exact, &length), 1);
    EXPECT_EQ(QVMIMEGetLastError(), 77u) << "success leaves the last-error value alone";
}

TEST(ContainsEncodedWords, AnswersByTheFirstOpeningAndClosing) {
    struct Case {
        const char* text;
        bool contains;
    };
    // Only the marks are looked at, not whether a valid word lies between them. In "=?=" the two
    // marks share one question mark and still count. When the first "?=" stands before the first
    // "=?", the answer is no despite the complete word after it, which agrees with the decoder
    // leaving such text unchanged.
    const Case cases[] = {
        {"=?utf-8?Q?x?=", true},
        {"text =? and later ?= too", true},
        {"=?=", true},
        {"no words here", false},
        {"=? never closed", false},
        {"?= before =?utf-8?Q?x?=", false},
        {"", false},
    };
    for (const Case& c : cases) {
        QVMIMESetLastError(5);
        EXPECT_EQ(QVMIMEContainsEncodedWords(c.text), c.contains ? 1 : 0) << c.text;
        // A no is reported like an error: it sets the invalid-parameter code, while a yes leaves
        // the 5 in place.
        EXPECT_EQ(QVMIMEGetLastError(), c.contains ? 5u : QVMIME_ERROR_INVALID_PARAMETER) << c.text;
    }
    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEContainsEncodedWords(nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

TEST(EncodeEncodedWord, BuildsOneWordWithEitherEncoding) {
    struct Case {
        const char* text;
        const char* charset;
        QVMIME_U32 encoding;
        const char* expected;
    };
    // In Q words a space becomes "_", so a real underscore has to be written as "=5F" or it would
    // come back as a space. Bytes are escaped singly, without regard to characters: "é" in UTF-8
    // gives "=C3=A9". The character set is only copied into the word, neither looked up nor used
    // to convert the text, which is why an empty or unknown name is accepted here.
    const Case cases[] = {
        {"Hello", "utf-8", QVMIME_ENCODING_B, "=?utf-8?B?SGVsbG8=?="},
        {"Hi", "utf-8", QVMIME_ENCODING_B, "=?utf-8?B?SGk=?="},
        {"a b_c?d=e", "utf-8", QVMIME_ENCODING_Q, "=?utf-8?Q?a_b=5Fc=3Fd=3De?="},
        {"ends in a space ", "x", QVMIME_ENCODING_Q, "=?x?Q?ends_in_a_space_?="},
        {"tab\tcr\rlf\n", "x", QVMIME_ENCODING_Q, "=?x?Q?tab=09cr=0Dlf=0A?="},
        {"!\"#$@[\\]^`{|}~", "x", QVMIME_ENCODING_Q, "=?x?Q?=21=22=23=24=40=5B=5C=5D=5E=60=7B=7C=7D=7E?="},
        {".dot-first %&'()*+,/:;<>", "x", QVMIME_ENCODING_Q, "=?x?Q?.dot-first_%&'()*+,/:;<>?="},
        {"caf\xC3\xA9\x7F", "UTF-8", QVMIME_ENCODING_Q, "=?UTF-8?Q?caf=C3=A9=7F?="},
        {"verbatim", "", QVMIME_ENCODING_B, "=??B?dmVyYmF0aW0=?="},
        {"verbatim", "no-such-set", QVMIME_ENCODING_Q, "=?no-such-set?Q?verbatim?="},
    };
    for (const Case& c : cases) {
        const Encoded encoded = Encode(c.text, c.charset, c.encoding);
        ASSERT_TRUE(encoded.ok) << c.text << " error " << encoded.error;
        EXPECT_EQ(encoded.word, c.expected) << c.text;
    }
}

TEST(EncodeEncodedWord, KeepsLongTextsInOneUnbrokenWord) {
    const std::string hundred(100, 'x');
    const Encoded b = Encode(hundred.c_str(), "utf-8", QVMIME_ENCODING_B);
    ASSERT_TRUE(b.ok);
    // 100 bytes make 34 groups of 3, the last one padded, and each group gives 4 characters: 136.
    // The 2 is the closing "?=".
    EXPECT_EQ(b.word.size(), std::strlen("=?utf-8?B?") + 136 + 2);

    const std::string longText(300, 'y');
    const Encoded q = Encode(longText.c_str(), "utf-8", QVMIME_ENCODING_Q);
    ASSERT_TRUE(q.ok);
    // Compared as a whole, so an added line break or a second word would fail the test.
    EXPECT_EQ(q.word, "=?utf-8?Q?" + longText + "?=");
}

TEST(EncodeEncodedWord, RejectsBadArgumentsWithCode87AndSmallBuffersWith234) {
    QVMIME_U32 length = 100;
    char buffer[100];
    struct Case {
        const char* text;
        const char* charset;
        QVMIME_U32 encoding;
        QVMIME_U32* length;
    };
    // Empty text is refused with both encodings, and 2 is neither of the two encoding values. The
    // entries point at the one shared length variable, except the one that tests a missing length.
    const Case cases[] = {
        {nullptr, "utf-8", QVMIME_ENCODING_B, &length}, {"x", nullptr, QVMIME_ENCODING_Q, &length},
        {"", "utf-8", QVMIME_ENCODING_B, &length},      {"", "utf-8", QVMIME_ENCODING_Q, &length},
        {"x", "utf-8", 2, &length},                     {"x", "utf-8", QVMIME_ENCODING_B, nullptr},
        // A character set that could end the word, the field or the block.
        {"x", "utf-8?Q?x?=\r\nBcc: a@b", QVMIME_ENCODING_Q, &length},
        {"x", "no such set", QVMIME_ENCODING_B, &length},
        {"x", "\r\n", QVMIME_ENCODING_B, &length},
    };
    for (const Case& c : cases) {
        QVMIMESetLastError(0);
        // Set on each pass, as an earlier call may have written to it through the pointer in the
        // table.
        length = 100;
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(QVMIMEEncodeEncodedWord(c.text, c.charset, c.encoding, buffer, c.length), 0);
        EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(buffer[0], 'z');  // nothing written
    }

    // "=?utf-8?B?SGk=?=" has 16 characters and needs 17.
    length = 16;
    std::memset(buffer, 'z', sizeof buffer);
    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEEncodeEncodedWord("Hi", "utf-8", QVMIME_ENCODING_B, buffer, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_EQ(length, 16u);
    EXPECT_STREQ(buffer, "=?utf-8?B?SGk=?");
}

// A random text of code points from every range that matters to the two
// encodings: the bytes a Q word must escape, Latin letters, CJK and
// characters outside the basic plane.
std::string RandomUtf8(std::mt19937& random) {
    // Each piece is made of whole characters, so the text is valid UTF-8 in whatever order they
    // are joined, as Utf16Of requires. The pairs "?=" and "=?" put word marks into the text, which
    // would end or open a word too early if they were not escaped.
    static const char* const kPieces[] = {" ", "_", "?", "=", "?=", "=?", "\t", "a", "Z", "0", ".", "~",
                                          "!", "@", "\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xE6\x97\xA5",
                                          "\xF0\x9F\x98\x80"};
    // At least one piece, because the encoder refuses empty text.
    std::uniform_int_distribution<size_t> count(1, 40);
    // Both bounds are inclusive, hence the last index and not the count.
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::string text;
    for (size_t n = count(random); n > 0; --n) text += kPieces[piece(random)];
    return text;
}

TEST(EncodedWords, RoundTripAnyUtf8TextWithEitherEncoding) {
    // A fixed seed makes a failure repeatable: the same library draws the same texts on each run.
    std::mt19937 random(20261222);
    for (int round = 0; round < 500; ++round) {
        const std::string text = RandomUtf8(random);
        for (const QVMIME_U32 encoding : {QVMIME_ENCODING_B, QVMIME_ENCODING_Q}) {
            const Encoded encoded = Encode(text.c_str(), "utf-8", encoding);
            ASSERT_TRUE(encoded.ok) << text;
            // White space inside would split the word in a header, so neither a space nor a line
            // break may come through from the text.
            EXPECT_EQ(encoded.word.find_first_of(" \t\r\n"), std::string::npos) << encoded.word;
            const Decoded decoded = Decode(encoded.word.c_str());
            ASSERT_TRUE(decoded.ok) << encoded.word;
            // The expected units come from the test's own conversion and not from the library, so
            // an error made alike in encoding and decoding is still found.
            EXPECT_EQ(decoded.text, Utf16Of(text)) << encoded.word;
        }
    }
}

TEST(EncodedWords, RoundTripEveryByteThroughASingleByteCharset) {
    // Starts at 1 because a zero byte would end the C string. The counter is an int, as an
    // unsigned char would never reach 256.
    for (int b = 1; b < 256; ++b) {
        // The brackets show whether the byte swallowed a neighbour or vanished, and keep a space
        // or line break away from the ends of the text.
        const char text[] = {'<', static_cast<char>(b), '>', '\0'};
        const Encoded encoded = Encode(text, "iso-8859-1", QVMIME_ENCODING_Q);
        ASSERT_TRUE(encoded.ok) << b;
        const Decoded decoded = Decode(encoded.word.c_str());
        ASSERT_TRUE(decoded.ok) << encoded.word;
        // In iso-8859-1 each byte stands for the code point of the same number, so 0xE9 must
        // return as U+00E9 and 0x80 as U+0080, not as the euro sign of windows-1252. The extra
        // parentheses keep the macro from splitting its argument at the commas in the braces.
        EXPECT_EQ(decoded.text, (std::u16string{u'<', static_cast<char16_t>(b), u'>'})) << encoded.word;
    }
}

}  // namespace
