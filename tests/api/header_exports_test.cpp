// Header fields and parameters through the exports, and the out-buffer
// conventions by which their texts reach the caller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

// Index 0 is Content-Type and index 1 is Subject. The value of the first is "text/plain" without
// its parameter, so it needs 11 bytes with the NUL, and "Hi" needs 3.
const char kTwoFields[] =
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "Subject: Hi\r\n"
    "\r\n"
    "body\r\n";

// Decodes the message anew for each test, so that no test sees what another did to the entity.
class DecodedHeaders : public ::testing::Test {
protected:
    void SetUp() override {
        entity_ = DecodeBuffer(kTwoFields);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use the
        // handle without checking it.
        ASSERT_NE(entity_, nullptr);
    }
    void TearDown() override { QVMIMERelease(entity_); }
    QVMIME_HANDLE entity_ = nullptr;
};

// The checked copy, seen through the value of the Content-Type field
// ("text/plain", 10 characters, size 11 with its NUL).
TEST_F(DecodedHeaders, CheckedCopyFollowsTheOutBufferConvention) {
    // A missing buffer or a length of 0 asks for the size and succeeds. A buffer that is too short
    // fails, but still receives as much as fits with a NUL: with 10 offered, nine characters,
    // "text/plai", and the NUL. The length then stays at 10 and doesn't become the 11 needed, so a
    // caller has to make a size query to learn how much to allocate.
    struct Case {
        const char* what;
        bool withBuffer;
        QVMIME_U32 lengthIn;
        int result;
        QVMIME_U32 lengthOut;
        uint32_t error;         // when result is 0
        // All 16 bytes are spelled out, with the NUL inside the literal, so a new row must also
        // add up to 16: "text/plain" is 10, the NUL 1 and the '#' 5.
        const char* contents;   // the buffer afterwards (filled with '#' before)
    };
    const Case cases[] = {
        {"size query without buffer", false, 100, 1, 11, 0, "################"},
        {"size query with length 0", true, 0, 1, 11, 0, "################"},
        {"exact size", true, 11, 1, 11, 0, "text/plain\0#####"},
        {"larger buffer", true, 16, 1, 11, 0, "text/plain\0#####"},
        {"one short", true, 10, 0, 10, QVMIME_ERROR_MORE_DATA, "text/plai\0######"},
        {"five characters", true, 5, 0, 5, QVMIME_ERROR_MORE_DATA, "text\0###########"},
        {"one character", true, 1, 0, 1, QVMIME_ERROR_MORE_DATA, "\0###############"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        // Works on a copy, because the export writes its answer over the length.
        QVMIME_U32 length = c.lengthIn;
        MarkLastError();
        // The field is asked for in lower case although the message spells it "Content-Type":
        // field names are matched without regard to case.
        EXPECT_EQ(QVMIMEGetContentHeaderValueEx(entity_, "content-type", c.withBuffer ? buffer : nullptr, &length),
                  c.result);
        EXPECT_EQ(length, c.lengthOut);
        // A successful copy, size queries included, must leave the last error as it was marked.
        EXPECT_EQ(QVMIMEGetLastError(), c.result ? kUntouched : c.error);
        // Both strings are built with an explicit size, since the NUL inside would otherwise end
        // them and hide a write behind the copied text.
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(c.contents, sizeof buffer));
    }
    // Without a length there is no place for the size and no limit for the copy, so this fails
    // even though no buffer was passed either.
    EXPECT_EQ(QVMIMEGetContentHeaderValueEx(entity_, "Content-Type", nullptr, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

// The exception to the size that counts the NUL: an empty value gives length 0 instead of 1, and
// the buffer gets no NUL. A caller must look at the length before reading the buffer as a string,
// or it reads what was there before.
TEST(HeaderExports, EmptyTextIsCopiedAsNothingWithLengthZero) {
    Entity entity;
    ASSERT_EQ(QVMIMESetContentHeader(entity, "X-Empty", ""), 1);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    QVMIME_U32 length = sizeof buffer;
    EXPECT_EQ(QVMIMEGetContentHeaderValueEx(entity, "X-Empty", buffer, &length), 1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "########");
}

// The plain copy of index 0 of QVMIMEGetContentHeaderValue: the length
// becomes the size needed, a short buffer gets a truncated text, no error.
TEST_F(DecodedHeaders, PlainCopyTruncatesWithoutAnError) {
    // Offering 5 for the name gives "Cont" and its NUL, returns 1 and sets the length to 13. A cut
    // text can thus be recognised only by a length that came back larger than the one passed in.
    // The checked copy does the reverse: it reports failure and leaves the length alone.
    struct Case {
        QVMIME_U32 nameLength;
        QVMIME_U32 valueLength;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {13, 11, "Content-Type", "text/plain"},
        {5, 5, "Cont", "text"},
        {1, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameLength);
        char name[32] = "unchanged";
        char value[32] = "unchanged";
        QVMIME_U32 nameLength = c.nameLength;
        QVMIME_U32 valueLength = c.valueLength;
        MarkLastError();
        EXPECT_EQ(QVMIMEGetContentHeaderValue(entity_, 0, name, &nameLength, value, &valueLength), 1);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(value, c.value);
        EXPECT_EQ(nameLength, 13u);
        EXPECT_EQ(valueLength, 11u);
        EXPECT_EQ(QVMIMEGetLastError(), kUntouched);
    }
    // Length 0 asks for nothing to be written.
    char name[4] = "abc";
    QVMIME_U32 nameLength = 0;
    // The value and its length may both be null here, which leaves that output out.
    EXPECT_EQ(QVMIMEGetContentHeaderValue(entity_, 0, name, &nameLength, nullptr, nullptr), 1);
    EXPECT_EQ(nameLength, 13u);
    EXPECT_STREQ(name, "abc");
}

TEST_F(DecodedHeaders, FieldsByIndexInOrderAndTheirEnd) {
    QVMIME_U32 count = 0;
    ASSERT_EQ(QVMIMEGetContentHeaderCount(entity_, &count), 1);
    EXPECT_EQ(count, 2u);
    // Success even with no place for the count, as with a null pointer for the custom data.
    EXPECT_EQ(QVMIMEGetContentHeaderCount(entity_, nullptr), 1);
    char name[32];
    char value[32];
    QVMIME_U32 nameLength = sizeof name;
    QVMIME_U32 valueLength = sizeof value;
    // The sizes returned include the NUL: 8 for "Subject" and 3 for "Hi".
    ASSERT_EQ(QVMIMEGetContentHeader(entity_, 1, name, &nameLength, value, &valueLength), 1);
    EXPECT_STREQ(name, "Subject");
    EXPECT_STREQ(value, "Hi");
    EXPECT_EQ(nameLength, 8u);
    EXPECT_EQ(valueLength, 3u);
    // The count is 2, so index 2 is the first past the end. A caller may walk the fields by index
    // until it gets this code.
    EXPECT_EQ(QVMIMEGetContentHeader(entity_, 2, name, &nameLength, value, &valueLength), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_HEADER);
    // Index 1 of the Content-Type form reads the field at index 1 as usual.
    nameLength = sizeof name;
    // The lengths are set back because the calls above left 8 and 3 in them, the sizes of the
    // texts and not of the buffers.
    valueLength = sizeof value;
    // Only index 0 looks for the Content-Type field in QVMIMEGetContentHeaderValue. Other indexes
    // count the fields in order.
    ASSERT_EQ(QVMIMEGetContentHeaderValue(entity_, 1, name, &nameLength, value, &valueLength), 1);
    EXPECT_STREQ(name, "Subject");
    EXPECT_STREQ(value, "Hi");
}

// The outputs are filled one after another, not all or none: when the value fails, the name is
// already in the caller's buffer. "Hi" needs 3 and gets 2, so "H" and a NUL arrive.
TEST_F(DecodedHeaders, CheckedCopyOfNameThenValueStopsAtTheFirstFailure) {
    char name[32] = "unchanged";
    char value[4] = "abc";
    QVMIME_U32 nameLength = sizeof name;
    QVMIME_U32 valueLength = 2;
    EXPECT_EQ(QVMIMEGetContentHeader(entity_, 1, name, &nameLength, value, &valueLength), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_STREQ(name, "Subject");  // copied before the value failed
    EXPECT_STREQ(value, "H");
    nameLength = sizeof name;
    EXPECT_EQ(QVMIMEGetContentHeader(entity_, 1, name, &nameLength, value, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

// Index 0 doesn't fall back to the first field when there is no Content-Type: the call returns 1
// and leaves buffers and lengths alone. A caller has to prepare its buffers to tell this from a
// real answer.
TEST(HeaderExports, ContentTypeFormWithoutContentTypeWritesNothing) {
    Entity entity;
    ASSERT_EQ(QVMIMESetContentHeader(entity, "Subject", "first field"), 1);
    char name[16] = "unchanged";
    char value[16] = "unchanged";
    QVMIME_U32 nameLength = sizeof name;
    QVMIME_U32 valueLength = sizeof value;
    EXPECT_EQ(QVMIMEGetContentHeaderValue(entity, 0, name, &nameLength, value, &valueLength), 1);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_STREQ(value, "unchanged");
    EXPECT_EQ(nameLength, sizeof name);
    EXPECT_EQ(valueLength, sizeof value);
}

// The field stands second and in another spelling, yet index 0 finds it and gives its name as
// "Content-Type". The name returned is therefore not the text that was stored.
TEST(HeaderExports, ContentTypeFormReportsTheCanonicalNameForAnySpelling) {
    Entity entity;
    ASSERT_EQ(QVMIMESetContentHeader(entity, "Subject", "first"), 1);
    ASSERT_EQ(QVMIMESetContentHeader(entity, "CONTENT-type", "text/html"), 1);
    char name[16];
    char value[16];
    QVMIME_U32 nameLength = sizeof name;
    QVMIME_U32 valueLength = sizeof value;
    ASSERT_EQ(QVMIMEGetContentHeaderValue(entity, 0, name, &nameLength, value, &valueLength), 1);
    EXPECT_STREQ(name, "Content-Type");
    EXPECT_STREQ(value, "text/html");
}

TEST(HeaderExports, SetReplacesTheFirstValueOrAppendsAField) {
    Entity entity;
    ASSERT_EQ(QVMIMESetContentHeader(entity, "Subject", "one"), 1);
    ASSERT_EQ(QVMIMESetContentHeader(entity, "X-Other", "x"), 1);
    // The name matches "Subject" without regard to case. The value is replaced in place, so the
    // field keeps index 0 and its first spelling, and the count stays at 2.
    ASSERT_EQ(QVMIMESetContentHeader(entity, "subject", "two; a=b"), 1);
    QVMIME_U32 count = 0;
    ASSERT_EQ(QVMIMEGetContentHeaderCount(entity, &count), 1);
    EXPECT_EQ(count, 2u);
    char name[32];
    char value[32];
    QVMIME_U32 nameLength = sizeof name;
    QVMIME_U32 valueLength = sizeof value;
    ASSERT_EQ(QVMIMEGetContentHeader(entity, 0, name, &nameLength, value, &valueLength), 1);
    EXPECT_STREQ(name, "Subject");
    EXPECT_STREQ(value, "two; a=b");  // stored as given, not taken apart
    QVMIME_U32 params = 9;
    // The "; a=b" inside the value set above doesn't become a parameter, so the count goes from
    // its starting 9 to 0.
    ASSERT_EQ(QVMIMEGetContentHeaderParamCount(entity, 0, &params), 1);
    EXPECT_EQ(params, 0u);
    valueLength = sizeof value;
    EXPECT_EQ(QVMIMEGetContentHeaderValueEx(entity, "Missing", value, &valueLength), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_HEADER);
}

// Three fields, so index 3 is the first that doesn't exist. The title uses the extended form of
// RFC 2231, in which character set, language and percent-encoded text are separated by
// apostrophes.
const char kParameters[] =
    "Content-Type: text/plain; charset=us-ascii; format=flowed\r\n"
    "Content-Disposition: attachment; title*=iso-8859-1'en'%A3%20rates\r\n"
    "Subject: no parameters\r\n"
    "\r\n";

// Two codes are kept apart: NO_HEADER when the field is missing, NO_PARAM when the field exists
// but the parameter doesn't. A field without parameters is no error and counts 0.
TEST(HeaderParams, ByIndexAndByNameWithCharsetAndLanguage) {
    QVMIME_HANDLE decoded = DecodeBuffer(kParameters);
    ASSERT_NE(decoded, nullptr);
    Entity entity(decoded);
    QVMIME_U32 count = 0;
    ASSERT_EQ(QVMIMEGetContentHeaderParamCount(entity, 0, &count), 1);
    // The count covers charset and format; the media type itself is the field's value and not a
    // parameter.
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(QVMIMEGetContentHeaderParamCountByName(entity, "SUBJECT", &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(QVMIMEGetContentHeaderParamCount(entity, 3, &count), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_HEADER);
    EXPECT_EQ(QVMIMEGetContentHeaderParamCountByName(entity, "X-None", &count), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_HEADER);

    char name[32];
    char value[32];
    QVMIME_U32 nameLength = sizeof name;
    QVMIME_U32 valueLength = sizeof value;
    ASSERT_EQ(QVMIMEGetContentHeaderParam(entity, 0, 1, name, &nameLength, value, &valueLength), 1);
    EXPECT_STREQ(name, "format");
    EXPECT_STREQ(value, "flowed");
    // Parameters 0 and 1 exist, so index 2 ends the walk with NO_PARAM, as NO_HEADER does for the
    // fields.
    EXPECT_EQ(QVMIMEGetContentHeaderParam(entity, 0, 2, name, &nameLength, value, &valueLength), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_PARAM);

    valueLength = sizeof value;
    // Field and parameter names are both matched without regard to case.
    ASSERT_EQ(QVMIMEGetContentHeaderParamValue(entity, "content-type", "CHARSET", value, &valueLength), 1);
    EXPECT_STREQ(value, "us-ascii");
    EXPECT_EQ(QVMIMEGetContentHeaderParamValue(entity, "content-type", "name", value, &valueLength), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_PARAM);

    char charset[32] = "unchanged";
    char language[32] = "unchanged";
    QVMIME_U32 charsetLength = sizeof charset;
    QVMIME_U32 languageLength = sizeof language;
    valueLength = sizeof value;
    // The parameter is asked for as "title", without the star that marks the extended form in the
    // message.
    ASSERT_EQ(QVMIMEGetContentHeaderParamValueEx(entity, "Content-Disposition", "title", value, &valueLength,
                                                 charset, &charsetLength, language, &languageLength),
              1);
    EXPECT_STREQ(charset, "iso-8859-1");
    EXPECT_STREQ(language, "en");
    EXPECT_EQ(languageLength, 3u);

    // A parameter without them gives empty texts: length 0, buffer untouched.
    std::strcpy(charset, "unchanged");
    // The four lengths are set anew, because the previous calls replaced them with the sizes of
    // other texts.
    charsetLength = sizeof charset;
    languageLength = sizeof language;
    nameLength = sizeof name;
    valueLength = sizeof value;
    ASSERT_EQ(QVMIMEGetContentHeaderParamEx(entity, 0, 0, name, &nameLength, value, &valueLength, charset,
                                            &charsetLength, language, &languageLength),
              1);
    EXPECT_STREQ(name, "charset");
    EXPECT_EQ(charsetLength, 0u);
    EXPECT_STREQ(charset, "unchanged");
}

// Mail programs fold long lines at white space; the values read back with
// that white space, and a fold inside a parameter name still joins it.
TEST(HeaderParams, FoldedValuesKeepTheWhiteSpaceOfTheFold) {
    // Unfolding takes out the line break and keeps the blank or tab after it: "Meeting", CRLF, "
    // tomorrow" reads as "Meeting tomorrow", and the From value keeps its tab. Inside a parameter
    // name the blank goes as well, so "char" and " set" become "charset". Quotes stay in a field's
    // value but are removed from a parameter's.
    QVMIME_HANDLE decoded = DecodeBuffer(
        "Subject: Meeting\r\n tomorrow\r\n"
        "From: \"Ann Example\"\r\n\t<ann@example.org>\r\n"
        "Content-Type: text/plain; char\r\n set=utf-8;\r\n\tname=\"quarterly\r\n report.txt\"\r\n"
        "\r\n"
        "body\r\n");
    ASSERT_NE(decoded, nullptr);
    Entity entity(decoded);
    struct Case {
        const char* field;
        const char* parameter;  // null: the field's value
        const char* value;
    };
    const Case cases[] = {
        {"Subject", nullptr, "Meeting tomorrow"},
        {"From", nullptr, "\"Ann Example\"\t<ann@example.org>"},
        {"Content-Type", "charset", "utf-8"},
        {"Content-Type", "name", "quarterly report.txt"},
    };
    for (const Case& c : cases) {
        char value[64] = "";
        QVMIME_U32 valueLength = sizeof value;
        if (c.parameter == nullptr) {
            ASSERT_EQ(QVMIMEGetContentHeaderValueEx(entity, c.field, value, &valueLength), 1) << c.field;
        } else {
            ASSERT_EQ(QVMIMEGetContentHeaderParamValue(entity, c.field, c.parameter, value, &valueLength), 1)
                << c.parameter;
        }
        EXPECT_STREQ(value, c.value);
    }
}

TEST(HeaderParams, CopiesStopAtTheFirstThatFails) {
    QVMIME_HANDLE decoded = DecodeBuffer(kParameters);
    ASSERT_NE(decoded, nullptr);
    Entity entity(decoded);
    char name[32] = "unchanged";
    char value[32] = "unchanged";
    QVMIME_U32 nameLength = sizeof name;
    QVMIME_U32 valueLength = 6;  // "flowed" needs 7
    // The four null arguments leave out character set and language. The name is copied first and
    // succeeds, then the value stops at "flowe" with its NUL.
    EXPECT_EQ(QVMIMEGetContentHeaderParamEx(entity, 0, 1, name, &nameLength, value, &valueLength, nullptr, nullptr,
                                            nullptr, nullptr),
              0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_STREQ(name, "format");
    EXPECT_STREQ(value, "flowe");
    std::strcpy(name, "unchanged");
    // The missing length belongs to the name, the first output, so the call ends before anything
    // is copied.
    EXPECT_EQ(QVMIMEGetContentHeaderParamEx(entity, 0, 1, name, nullptr, value, &valueLength, nullptr, nullptr,
                                            nullptr, nullptr),
              0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
    EXPECT_STREQ(name, "unchanged");
}

// Setting a parameter doesn't create its field: the first call fails and the field count stays 0.
TEST(HeaderParams, SetNeedsAnExistingFieldAndAValue) {
    Entity entity;
    EXPECT_EQ(QVMIMESetContentHeaderParam(entity, "Content-Type", "charset", "utf-8"), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_HEADER);
    QVMIME_U32 count = 9;
    ASSERT_EQ(QVMIMEGetContentHeaderCount(entity, &count), 1);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(QVMIMESetContentHeader(entity, "Content-Type", "text/plain"), 1);
    ASSERT_EQ(QVMIMESetContentHeaderParamEx(entity, "content-type", "title", "x", "utf-8", "de"), 1);
    // This replaces the value "x" but passes no character set or language, so those set by the
    // line above remain, as the checks at the end show.
    ASSERT_EQ(QVMIMESetContentHeaderParam(entity, "content-type", "title", "y"), 1);
    // A null value is refused and doesn't remove the parameter or store an empty one.
    EXPECT_EQ(QVMIMESetContentHeaderParam(entity, "content-type", "charset", nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_SET_PARAM);

    char value[16];
    char charset[16];
    char language[16];
    QVMIME_U32 valueLength = sizeof value;
    QVMIME_U32 charsetLength = sizeof charset;
    QVMIME_U32 languageLength = sizeof language;
    ASSERT_EQ(QVMIMEGetContentHeaderParamValueEx(entity, "Content-Type", "title", value, &valueLength, charset,
                                                 &charsetLength, language, &languageLength),
              1);
    EXPECT_STREQ(value, "y");
    EXPECT_STREQ(charset, "utf-8");  // a null character set keeps the old one
    EXPECT_STREQ(language, "de");
}

// Names, character sets, languages and boundaries that could add header
// lines, end the block or change a value are refused with the operation's
// code, and the encoded message stays as it was.
TEST(HeaderParams, TextsThatCouldLeaveTheirPlaceAreRefused) {
    Entity entity;
    ASSERT_EQ(QVMIMESetContentHeader(entity, "Content-Type", "text/plain"), 1);
    ASSERT_EQ(QVMIMESetContentHeaderParam(entity, "Content-Type", "charset", "utf-8"), 1);
    // Taken before the refused calls and compared after them, so that a call which reports failure
    // but has already changed something is found.
    const std::string before = EncodeToString(entity);
    ASSERT_FALSE(before.empty());

    // The cast is needed because a bare nullptr has its own type, and the element type of the list
    // could then not be deduced.
    for (const char* name : {"X-Evil\r\nBcc: victim@example.com", "\r\n", "Has:Colon", "Has Space", "",
                             "Caf\xC3\xA9", "tab\t", static_cast<const char*>(nullptr)}) {
        // Cleared each time, since the name before it left the same code that is expected now.
        QVMIMESetLastError(0);
        EXPECT_EQ(QVMIMESetContentHeader(entity, name, "value"), 0) << (name ? name : "null");
        EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_SET_HEADER);
    }
    struct Param {
        const char* field;
        const char* name;
        const char* value;
        const char* charset;
        const char* language;
    };
    // One character over the limit of 70. The string must live as long as the table, which keeps
    // only a pointer to its text.
    const std::string seventyOne(71, 'b');
    // Five rows have a bad name, three a bad character set and two a bad language. In the last
    // five the name is fine and the value is refused, because it is a boundary: empty, ending in a
    // space, containing a semicolon or a line break, or too long. The row with "BOUNDARY" shows
    // that this rule holds for other spellings of the name too.
    const Param refused[] = {
        {"Content-Type", "name\r\nBcc: victim@example.com", "v", nullptr, nullptr},
        {"Content-Type", "a;b", "v", nullptr, nullptr},
        {"Content-Type", "a=b", "v", nullptr, nullptr},
        {"Content-Type", "", "v", nullptr, nullptr},
        {"Content-Type", nullptr, "v", nullptr, nullptr},
        {"Content-Type", "title", "v", "utf-8''evil", nullptr},
        {"Content-Type", "title", "v", "utf-8;x=y", nullptr},
        {"Content-Type", "title", "v", "utf-8\r\nBcc: victim@example.com", nullptr},
        {"Content-Type", "title", "v", "utf-8", "en'x"},
        {"Content-Type", "title", "v", "utf-8", "en\r\n"},
        {"content-type", "BOUNDARY", "b\r\nBcc: victim@example.com", nullptr, nullptr},
        {"Content-Type", "boundary", "", nullptr, nullptr},
        {"Content-Type", "boundary", "ends in space ", nullptr, nullptr},
        {"Content-Type", "boundary", "semi;colon", nullptr, nullptr},
        {"Content-Type", "boundary", seventyOne.c_str(), nullptr, nullptr},
    };
    for (const Param& p : refused) {
        QVMIMESetLastError(0);
        EXPECT_EQ(QVMIMESetContentHeaderParamEx(entity, p.field, p.name, p.value, p.charset, p.language), 0)
            << (p.name ? p.name : "null") << " " << (p.charset ? p.charset : "") << " " << p.value;
        EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_SET_PARAM);
    }
    EXPECT_EQ(EncodeToString(entity), before);

    // What stays allowed: any printable name, tokens, the empty language
    // and RFC 2046 boundaries up to 70 characters, spaces inside.
    EXPECT_EQ(QVMIMESetContentHeader(entity, "X-Odd!#$%&'*+.^_`|~Name", "v"), 1);
    // An empty language is accepted just as a null one is, and the star is allowed as part of a
    // name.
    EXPECT_EQ(QVMIMESetContentHeaderParamEx(entity, "Content-Type", "title*", "v", "iso-8859-1", ""), 1);
    // Fourteen characters and 56 times 'b' make exactly 70. The space has to stand inside, since a
    // boundary that ends in one is refused above.
    const std::string seventy = "'()+_,-./:=? x" + std::string(56, 'b');
    EXPECT_EQ(QVMIMESetContentHeaderParam(entity, "Content-Type", "boundary", seventy.c_str()), 1);
    EXPECT_EQ(QVMIMESetContentHeaderParam(entity, "X-Other", "boundary", "any;thing"), 0);  // no such field
}

}  // namespace
