/*
 * Exercises the utility library's C interface for character sets, text bodies, line ends, entity
 * queries and error texts, and then runs conversions from several threads at once. Most checks
 * pass a lambda to Text, which supplies the output buffer and length and turns the outcome into a
 * string. A failed call becomes "<fail code>" in that string, so successes and failures are
 * compared the same way. Where the returned length or the last-error value matters, the function
 * is called directly, and the error is read right after the failing call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "util_test_support.h"

namespace qvmime_util_test {
namespace {

// The byte count is passed along, so input with zero bytes in it, such as UTF-16, reaches the
// converter whole.
std::string ToUtf8(const char* charset, const std::string& bytes) {
    return Text([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilConvertToUtf8(charset, bytes.data(), static_cast<QVMIME_U32>(bytes.size()), out, length);
    });
}

// The text goes in as a zero-terminated string, so unlike ToUtf8 this helper can't carry a zero
// byte in its input.
std::string FromUtf8(const char* charset, const std::string& text) {
    return Text([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilConvertFromUtf8(charset, text.c_str(), out, length);
    });
}

TEST(ConvertCharsets, ConvertsBothWaysInTheCharacterSetsOfMail) {
    const struct {
        const char* charset;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"iso-8859-1", "K\xf6ln", "Köln"},
        {"ISO-8859-2", "Zg\xb3oszenie", "Zgłoszenie"},
        {"iso-8859-15", "\xa4", "€"},
        {"windows-1252", "\x93q\x94", "“q”"},
        {"windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2", "Привет"},
        {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", "Привет"},
        {"shift_jis", "\x93\xfa\x96{\x8c\xea", "日本語"},
        {"iso-2022-jp", "\x1b$BF|K\\8l\x1b(B", "日本語"},
        {"ks_c_5601-1987", "\xc7\xd1\xb1\xb9\xbe\xee", "한국어"},
        {"gb2312", "\xd6\xd0\xce\xc4", "中文"},
        {"big5", "\xa4\xa4\xa4\xe5", "中文"},
        {"utf-8", "\xe2\x82\xac", "€"},
        {"us-ascii", "plain", "plain"},
        {"utf-16le", std::string("K\0\xf6\0", 4), "Köln"},
        {"utf-16be", std::string("\0K\0\xf6", 4), "Köln"},
        {"utf-16", std::string("\xfe\xff\0K\0\xf6", 6), "Köln"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // The UTF-16 rows hold two characters, for example 4B 00 F6 00 for K and ö in
        // little-endian order, so their expected text is set here and not taken from the table.
        if (std::string(c.charset) == "utf-16le" || std::string(c.charset) == "utf-16be") text = "K\xc3\xb6";
        if (std::string(c.charset) == "utf-16") text = "K\xc3\xb6";
        EXPECT_EQ(ToUtf8(c.charset, c.bytes), text) << c.charset;
        // The utf-16 input begins with the byte order mark FE FF, which leaves no trace in the
        // text, so the way back is not compared for that row.
        if (std::string(c.charset) != "utf-16") EXPECT_EQ(FromUtf8(c.charset, text), c.bytes) << c.charset;
    }
    QVMIME_WCHAR wide[8];
    QVMIME_U32 length = 8;
    ASSERT_TRUE(QVMIMEUtilConvertToUtf16("iso-8859-1", "K\xf6ln", 4, wide, &length));
    // Lengths count UTF-16 units and include the closing zero: four letters and the terminator
    // make 5.
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(wide[1], 0xF6);
    const QVMIME_WCHAR euro[] = {0x20AC, 0};
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* size) { return QVMIMEUtilConvertFromUtf16("iso-8859-15", euro, out, size); }),
              "\xa4");
}

TEST(ConvertCharsets, ReportsWhatCannotBeConverted) {
    const std::string unknown = "<fail " + std::to_string(MIMEUTIL_E_UNKNOWN_CHARSET) + ">";
    EXPECT_EQ(ToUtf8("x-no-such-charset", "abc"), unknown);
    // A valid name followed by encoded-word delimiters is unknown as a whole; it must not be cut
    // down to "utf-8".
    EXPECT_EQ(ToUtf8("utf-8?B?", "abc"), unknown);
    EXPECT_EQ(FromUtf8("x-no-such-charset", "abc"), unknown);
    EXPECT_EQ(FromUtf8("iso-8859-1", "日本"), "<fail " + std::to_string(MIMEUTIL_E_NOT_REPRESENTABLE) + ">");
    EXPECT_EQ(FromUtf8("us-ascii", "Köln"), "<fail " + std::to_string(MIMEUTIL_E_NOT_REPRESENTABLE) + ">");
    // Here the input itself is at fault: F6 can't begin a UTF-8 sequence. That is told apart from
    // valid text the target set has no characters for, as in the two checks above.
    EXPECT_EQ(FromUtf8("iso-8859-1", "K\xf6ln"), "<fail " + std::to_string(MIMEUTIL_E_INVALID_TEXT) + ">");
    // D800 is the first half of a surrogate pair, and the zero after it is no second half, so the
    // text is invalid even though the target is UTF-8.
    const QVMIME_WCHAR lone[] = {'a', 0xD800, 0};
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* size) { return QVMIMEUtilConvertFromUtf16("utf-8", lone, out, size); }),
              "<fail " + std::to_string(MIMEUTIL_E_INVALID_TEXT) + ">");
    // Bytes not valid in the character set become U+FFFD; zero bytes stay.
    EXPECT_EQ(ToUtf8("utf-8", "a\xff"), "a\xef\xbf\xbd");
    EXPECT_EQ(ToUtf8("iso-8859-1", std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(ToUtf8("iso-8859-1", ""), "");
    QVMIME_U32 length = 0;
    // A null character set name is a parameter error, not an unknown character set.
    EXPECT_FALSE(QVMIMEUtilConvertToUtf8(nullptr, "a", 1, nullptr, &length));
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

// Parses a whole message and returns its body as UTF-8, so the transfer encoding and the character
// set are both undone on the way.
std::string TextBody(const std::string& message) {
    Entity entity(DecodeMessage(message));
    return Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetTextBody(entity, out, length); });
}

TEST(GetTextBody, ConvertsTheBodyFromItsCharacterSet) {
    EXPECT_EQ(TextBody("Content-Type: text/plain; charset=iso-8859-1\r\n\r\nK\xf6ln\r\n"), "Köln\r\n");
    // The base64 text decodes to F0 D2 C9 D7 C5 D4, which is the word in koi8-r. The line end
    // after it is not part of the encoded data, so the result has none, unlike the plain body
    // above.
    EXPECT_EQ(TextBody("Content-Type: text/plain; charset=\"koi8-r\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                       "8NLJ18XU\r\n"),
              "Привет");
    EXPECT_EQ(TextBody("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                       "Gr=C3=BC=C3=9Fe\r\n"),
              "Grüße\r\n");
    // No charset is us-ascii; 8-bit bytes in it are guessed.
    EXPECT_EQ(TextBody("Subject: x\r\n\r\nplain\r\n"), "plain\r\n");
    // F6 followed by "l" is not valid UTF-8, so the bytes are read as windows-1252, where 80 is
    // the euro sign. In the next check C3 B6 is valid UTF-8 and gives ö.
    EXPECT_EQ(TextBody("Subject: x\r\n\r\nK\xf6ln \x80\r\n"), "Köln €\r\n");
    EXPECT_EQ(TextBody("Subject: x\r\n\r\nK\xc3\xb6ln\r\n"), "Köln\r\n");
    // A charset the library doesn't know still gives readable text here, where the plain
    // conversion functions report an error.
    EXPECT_EQ(TextBody("Content-Type: text/plain; charset=x-unknown\r\n\r\nK\xf6ln\r\n"), "Köln\r\n");

    Entity multipart(DecodeMessage("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n"));
    QVMIME_U32 length = 0;
    // A multipart has parts instead of a body of its own, so asking for its text is refused even
    // when just the length is wanted.
    EXPECT_FALSE(QVMIMEUtilGetTextBody(multipart, nullptr, &length));
    EXPECT_EQ(QVMIMEGetLastError(), MIMEUTIL_E_NOT_TEXT);
    QVMIME_HANDLE part = QVMIMEGetPartEx(multipart, 0);
    Entity first(part);
    QVMIME_WCHAR wide[4];
    length = 4;
    ASSERT_TRUE(QVMIMEUtilGetTextBodyW(first, wide, &length));
    // The line end before a boundary belongs to the boundary, which leaves "x" and the terminator.
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(wide[0], 'x');
}

TEST(CanonicalizeText, MakesEveryLineEndCrLf) {
    const struct {
        std::string given;
        std::string expected;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"}, {"a\rb", "a\r\nb"},       {"a\r\nb", "a\r\nb"},
        {"\n\r\n\r", "\r\n\r\n\r\n"}, {"", ""}, {std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
    };
    // CR, LF and CRLF each count as one line end: "\n\r\n\r" is read as LF, CRLF, CR and gives
    // three CRLFs, not four. The length is passed explicitly, so a zero byte is copied like other
    // text.
    for (const auto& c : cases) {
        EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) {
                      return QVMIMEUtilCanonicalizeText(c.given.data(), static_cast<QVMIME_U32>(c.given.size()), out,
                                                        length);
                  }),
                  c.expected);
    }
}

TEST(Queries, AnswerWhatCallersAskFirst) {
    // The first part spells its header values in mixed case and with stray spaces; the second has
    // a malformed Content-Type and no disposition or Content-ID, to show what the queries fall
    // back to.
    Entity message(DecodeMessage(
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: TEXT/HTML\r\n"
        "Content-Disposition: Inline\r\nContent-ID:  <part1@example.org> \r\n\r\n<p>hi</p>\r\n"
        "--b\r\nContent-Type: broken\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--b--\r\n"));
    // Starts as neither 0 nor 1, so the check below proves that the call wrote an answer.
    QVMIME_U32 multipart = 7;
    ASSERT_TRUE(QVMIMEUtilIsMultipart(message, &multipart));
    EXPECT_EQ(multipart, 1u);
    Entity html(QVMIMEGetPartEx(message, 0));
    Entity data(QVMIMEGetPartEx(message, 1));
    ASSERT_TRUE(QVMIMEUtilIsMultipart(html, &multipart));
    EXPECT_EQ(multipart, 0u);
    // A multipart without a single part is still a multipart; the answer doesn't depend on the
    // number of parts.
    Entity empty(DecodeMessage("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b--\r\n"));
    ASSERT_TRUE(QVMIMEUtilIsMultipart(empty, &multipart));
    EXPECT_EQ(multipart, 1u);
    EXPECT_FALSE(QVMIMEUtilIsMultipart(nullptr, &multipart));
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_HANDLE);

    // Asks for type and subtype in two calls, each leaving the other pair of outputs null, which
    // shows that either half can be had alone.
    auto type = [](QVMIME_HANDLE entity) {
        return Text([&](char* out, QVMIME_U32* length) {
                   return QVMIMEUtilGetMediaType(entity, out, length, nullptr, nullptr);
               }) +
               "/" + Text([&](char* out, QVMIME_U32* length) {
                   return QVMIMEUtilGetMediaType(entity, nullptr, nullptr, out, length);
               });
    };
    EXPECT_EQ(type(message), "multipart/mixed");
    EXPECT_EQ(type(html), "text/html");
    // A Content-Type that can't be read counts as text/plain, the same default an entity without
    // headers gets.
    EXPECT_EQ(type(data), "text/plain");
    Entity bare;
    EXPECT_EQ(type(bare), "text/plain");

    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetDisposition(html, out, length); }),
              "inline");
    // A missing disposition is a success with empty text, while a missing Content-ID below is an
    // error; callers have to handle the two differently.
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetDisposition(data, out, length); }), "");
    // The angle brackets and the spaces around them are not part of the returned id.
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetContentId(html, out, length); }),
              "part1@example.org");
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetContentId(data, out, length); }),
              "<fail " + std::to_string(MIMELIB_E_NO_HEADER) + ">");

    QVMIME_U32 size = 0;
    // AAECAw== stands for the four bytes 00 01 02 03, so the size is that of the decoded content
    // and not of the eight base64 characters.
    ASSERT_TRUE(QVMIMEUtilGetDecodedSize(data, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(QVMIMEUtilGetDecodedSize(message, &size));
    EXPECT_EQ(QVMIMEGetLastError(), MIMEUTIL_E_NOT_TEXT);

    // A success leaves the caller's last-error value alone.
    QVMIMESetLastError(12345);
    ASSERT_TRUE(QVMIMEUtilIsMultipart(html, &multipart));
    EXPECT_EQ(QVMIMEGetLastError(), 12345u);
}

TEST(GetErrorText, NamesEveryCodeTheLibrariesReport) {
    const QVMIME_U32 codes[] = {2, 3, 5, 6, 8, 14, 80, 87, 110, 112, 123, 183, 234,
                                MIMELIB_E_NO_MEMORY, MIMELIB_E_SET_HEADER, MIMELIB_E_NO_HEADER, MIMELIB_E_NO_PARAM,
                                MIMELIB_E_SET_PARAM, MIMELIB_E_WRITE_HEADERS, MIMELIB_E_NO_BOUNDARY,
                                MIMELIB_E_NO_CONTENT_TYPE, MIMELIB_S_PENDING, MIMELIB_E_CALLBACK_REFUSED,
                                MIMELIB_E_NO_CHARSET, MIMELIB_E_NO_PART, MIMELIB_E_ADD_PART, MIMELIB_E_NOT_MULTIPART,
                                MIMELIB_E_PART_IS_STREAM, MIMELIB_E_PART_IS_BUFFER, MIMELIB_E_PART_IS_FILE,
                                MIMELIB_E_PART_IS_MULTIPART, MIMELIB_E_NO_CONTENT, MIMEUTIL_E_NO_FILE_NAME,
                                MIMEUTIL_E_UNKNOWN_CHARSET, MIMEUTIL_E_NOT_REPRESENTABLE, MIMEUTIL_E_INVALID_TEXT,
                                MIMEUTIL_E_NO_SAFE_NAME, MIMEUTIL_E_NOT_TEXT};
    std::vector<std::string> seen;
    for (QVMIME_U32 code : codes) {
        std::string text = Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetErrorText(code, out, length); });
        EXPECT_FALSE(text.empty()) << code;
        // Text starting with "error " is the fallback for a code without a description, so a
        // listed code that gets it has no entry of its own.
        EXPECT_NE(text.compare(0, 6, "error "), 0) << code << ": " << text;
        EXPECT_EQ(text.find("<fail"), std::string::npos);
    }
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetErrorText(2, out, length); }),
              "file not found");
    // An unlisted code is shown as a number: 99999 in hexadecimal as 0001869F, the smaller 4242
    // below in decimal.
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetErrorText(99999, out, length); }),
              "error 0x0001869F");
    EXPECT_EQ(Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetErrorText(4242, out, length); }),
              "error 4242");
}

}  // namespace
}  // namespace qvmime_util_test

namespace qvmime_util_test {
namespace {

// Threads that convert, encode and decode at once get what one thread gets.
TEST(Threads, ShareNothingButTheirResults) {
    const struct {
        const char* charset;
        std::string text;
    } cases[] = {{"iso-8859-2", "Zgłoszenie"}, {"windows-1251", "Привет"}, {"shift_jis", "日本語"},
                 {"koi8-r", "Привет"}, {"utf-8", "Zgłoszenie Привет 日本"}};
    std::vector<std::string> expected;
    // The reference results are made before a second thread exists, so they can't be affected by
    // one.
    for (const auto& c : cases) expected.push_back(Encoded(c.text, c.charset, QVMIME_ENCODING_B));
    std::vector<std::thread> threads;
    // Threads add to this counter instead of asserting, and the total is checked once they are
    // done.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        // The thread's number is captured by value because the loop goes on changing it; the rest
        // is shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // The offset by thread number mixes the character sets: in round 0 thread 0 takes
                // case 0 and thread 1 takes case 1, while threads 0 and 5 share one.
                size_t i = static_cast<size_t>(t + round) % std::size(cases);
                std::string words = Encoded(cases[i].text, cases[i].charset, QVMIME_ENCODING_B);
                if (words != expected[i] || DecodedHeader(words) != cases[i].text) ++mismatches;
                if (Sanitized("../CON.txt") != "_CON.txt") ++mismatches;
            }
        });
    }
    // Every thread must be joined before the vector goes away, since destroying a joinable thread
    // ends the program, and before the counter is read for the result.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace qvmime_util_test
