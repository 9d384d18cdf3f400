// Handles, their checks, custom data and the raw-capture decode parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

// Every export that takes an entity handle, called with the handle under
// test; true when it reported success (or returned a handle).
struct EntityCall {
    // Goes into the trace message together with the kind of bad handle, so that a failure in the
    // loop names the export that caused it.
    const char* name;
    // Brings two return styles to one bool: a call returning a flag is compared with 0, one
    // returning a stream or part handle with nullptr.
    std::function<bool(QVMIME_HANDLE)> call;
};

// Builds the table once for the handle test. The handle under test goes in as the first argument,
// except in the "AddPart (part)" entry, which passes it as the part to be added to the valid
// parent. The plain "AddPart" entry passes it for both. The parent has to stay alive while the
// table is in use, because that last entry holds its handle.
std::vector<EntityCall> EveryEntityExport(QVMIME_HANDLE parent) {
    // The buffers are static so that the lambdas can use them without a capture and still find
    // them after this function has returned. The entries share them, so the calls have to run one
    // after another.
    static char text[64];
    static QVMIME_U32 length;
    static QVMIME_U32 second;
    static const MIMEEncodeCallbacks encode = {nullptr, nullptr, nullptr};
    static const MIMEDecodeCallbacks decode = {nullptr, nullptr, nullptr, nullptr, nullptr};
    // Sets both lengths back to the buffer size, 64. They are in/out arguments, so an earlier
    // entry could leave another number there. Entries that pass the text buffer with a length run
    // it first. Its closure is captured by value, since the local itself is gone once the table is
    // returned.
    auto out = [] {
        length = sizeof text;
        second = sizeof text;
    };
    return {
        {"GetCustomData", [](QVMIME_HANDLE h) { return QVMIMEGetCustomData(h, &length) != 0; }},
        {"SetCustomData", [](QVMIME_HANDLE h) { return QVMIMESetCustomData(h, 7) != 0; }},
        {"SetDecodeParam", [](QVMIME_HANDLE h) { return QVMIMESetDecodeParam(h, MIMELIB_DECODE_KEEP_RAW) != 0; }},
        {"GetDecodeParam",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetDecodeParam(h, MIMELIB_DECODE_RAW_TEXT, nullptr, nullptr, &length) != 0;
         }},
        {"GetContentHeaderCount", [](QVMIME_HANDLE h) { return QVMIMEGetContentHeaderCount(h, &length) != 0; }},
        {"GetContentHeader",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetContentHeader(h, 0, text, &length, text, &second) != 0;
         }},
        {"GetContentHeaderValue",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetContentHeaderValue(h, 0, text, &length, text, &second) != 0;
         }},
        {"GetContentHeaderValueEx",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetContentHeaderValueEx(h, "Subject", text, &length) != 0;
         }},
        {"SetContentHeader", [](QVMIME_HANDLE h) { return QVMIMESetContentHeader(h, "Subject", "x") != 0; }},
        {"GetContentHeaderParamCount",
         [](QVMIME_HANDLE h) { return QVMIMEGetContentHeaderParamCount(h, 0, &length) != 0; }},
        {"GetContentHeaderParamCountByName",
         [](QVMIME_HANDLE h) { return QVMIMEGetContentHeaderParamCountByName(h, "Subject", &length) != 0; }},
        {"GetContentHeaderParamEx",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetContentHeaderParamEx(h, 0, 0, text, &length, text, &second, nullptr, nullptr,
                                                  nullptr, nullptr) != 0;
         }},
        {"GetContentHeaderParam",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetContentHeaderParam(h, 0, 0, text, &length, text, &second) != 0;
         }},
        {"GetContentHeaderParamValueEx",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetContentHeaderParamValueEx(h, "a", "b", text, &length, nullptr, nullptr, nullptr,
                                                       nullptr) != 0;
         }},
        {"GetContentHeaderParamValue",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetContentHeaderParamValue(h, "a", "b", text, &length) != 0;
         }},
        {"SetContentHeaderParamEx",
         [](QVMIME_HANDLE h) { return QVMIMESetContentHeaderParamEx(h, "a", "b", "c", nullptr, nullptr) != 0; }},
        {"SetContentHeaderParam", [](QVMIME_HANDLE h) { return QVMIMESetContentHeaderParam(h, "a", "b", "c") != 0; }},
        {"GetPartCount", [](QVMIME_HANDLE h) { return QVMIMEGetPartCount(h, &length) != 0; }},
        {"AddPartFromFile", [](QVMIME_HANDLE h) { return QVMIMEAddPartFromFile(h, "x") != 0; }},
        {"AddPartFromBuffer", [](QVMIME_HANDLE h) { return QVMIMEAddPartFromBuffer(h, "x", 1) != 0; }},
        {"AddPartFromStream", [](QVMIME_HANDLE h) { return QVMIMEAddPartFromStream(h) != nullptr; }},
        {"GetPartEx", [](QVMIME_HANDLE h) { return QVMIMEGetPartEx(h, 0) != nullptr; }},
        {"GetPartToFile", [](QVMIME_HANDLE h) { return QVMIMEGetPartToFile(h, text) != 0; }},
        {"GetPartToBuffer",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetPartToBuffer(h, text, &length) != 0;
         }},
        {"GetPart",
         [out](QVMIME_HANDLE h) {
             out();
             return QVMIMEGetPart(h, 0, text, &length, &second, nullptr, nullptr, nullptr, nullptr) != 0;
         }},
        {"EncodeMessageToFile", [](QVMIME_HANDLE h) { return QVMIMEEncodeMessageToFile(h, "unused.eml") != 0; }},
        {"EncodeMessageToBuffer",
         [](QVMIME_HANDLE h) { return QVMIMEEncodeMessageToBuffer(h, nullptr, &length) != 0; }},
        {"EncodeMessageToStream", [](QVMIME_HANDLE h) { return QVMIMEEncodeMessageToStream(h, &encode) != 0; }},
        {"DecodeMessageToFile", [](QVMIME_HANDLE h) { return QVMIMEDecodeMessageToFile(h, nullptr) != 0; }},
        {"DecodeMessageToBuffer", [](QVMIME_HANDLE h) { return QVMIMEDecodeMessageToBuffer(h) != 0; }},
        {"DecodeMessageToStream", [](QVMIME_HANDLE h) { return QVMIMEDecodeMessageToStream(h, &decode) != 0; }},
        {"DecodeMessageFromFile", [](QVMIME_HANDLE h) { return QVMIMEDecodeMessageFromFile(h, "missing") != 0; }},
        {"DecodeMessageFromBuffer", [](QVMIME_HANDLE h) { return QVMIMEDecodeMessageFromBuffer(h, "", 0) != 0; }},
        {"DecodeMessage",
         [](QVMIME_HANDLE h) { return QVMIMEDecodeMessage(h, "missing", nullptr, nullptr, nullptr) != 0; }},
        {"DecodeMessageFromStream", [](QVMIME_HANDLE h) { return QVMIMEDecodeMessageFromStream(h) != nullptr; }},
        {"AddPart", [](QVMIME_HANDLE h) { return QVMIMEAddPart(h, h) != 0; }},
        {"AddPart (part)", [parent](QVMIME_HANDLE h) { return QVMIMEAddPart(parent, h) != 0; }},
    };
}

TEST(EntityHandleCheck, RejectsNullReleasedAndWrongKindHandlesWithCode6AndEvent111) {
    // Everything the calls need exists before a handle is released, so that
    // no new entity can take the released one's place.
    QVMIME_HANDLE owner = QVMIMECreate();
    QVMIME_HANDLE parent = QVMIMECreate();
    // A live handle of another kind, for the "stream" case: it is neither null nor released, so
    // only a check of what the handle refers to can turn it down.
    QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(owner);
    ASSERT_NE(stream, nullptr);
    for (const EntityCall& entry : EveryEntityExport(parent)) {
        struct Case {
            const char* what;
            QVMIME_HANDLE handle;
        };
        // A new entity is made and released for each entry, so the stale handle is a recent one
        // when the export sees it.
        QVMIME_HANDLE released = QVMIMECreate();
        QVMIMERelease(released);
        const Case cases[] = {{"null", nullptr}, {"released", released}, {"stream", stream}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entry.name) + " with a " + c.what + " handle");
            // Opened per case, so that the event looked up below comes from this call and not from
            // the case before it.
            LogCapture log;
            // Without this mark the code left by the previous case, which is the same one, would
            // satisfy the check even if this call set nothing.
            MarkLastError();
            EXPECT_FALSE(entry.call(c.handle));
            EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_HANDLE);
            const LogCapture::Event* rejected = log.Find(111);
            // Has to be an ASSERT, because the pointer is dereferenced in the next lines.
            ASSERT_NE(rejected, nullptr);
            EXPECT_EQ(rejected->level, 1u);
            // The event carries the low 32 bits of the handle: 0x7F123456789A would be logged as
            // 0x3456789A, and the null handle as 0.
            EXPECT_EQ(rejected->number,
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.handle) & 0xFFFFFFFFu));
        }
    }
    // The stream goes first, before the entity it was opened on.
    QVMIMEReleaseStream(stream);
    QVMIMERelease(parent);
    QVMIMERelease(owner);
}

// The counterpart of the test above: a check that turned down valid handles too would pass there
// but fail here. The count starts at 99, so the 0 read back must have been written by the export.
TEST(EntityHandleCheck, ValidHandleReachesTheExport) {
    Entity entity;
    ASSERT_NE(entity.get(), nullptr);
    QVMIME_U32 count = 99;
    LogCapture log;
    EXPECT_EQ(QVMIMEGetContentHeaderCount(entity, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(log.Has(111));
}

// Release differs from the exports in the table: a bad handle leaves two events, 110 at level 3
// and 111 with the handle's number, but the caller's last error keeps the value set by
// MarkLastError.
TEST(EntityRelease, InvalidHandleIsLoggedAndLeavesLastErrorAlone) {
    LogCapture log;
    MarkLastError();
    QVMIMERelease(nullptr);
    EXPECT_EQ(QVMIMEGetLastError(), kUntouched);
    ASSERT_TRUE(log.Has(110));
    ASSERT_TRUE(log.Has(111));
    EXPECT_EQ(log.Find(110)->level, 3u);
    EXPECT_EQ(log.Find(111)->number, 0u);
}

// The variables start at values other than those expected, so an export that returned 1 without
// writing would be noticed.
TEST(EntityCreate, LogsEvent109AndMakesAnEmptyEntity) {
    LogCapture log;
    Entity entity;
    ASSERT_NE(entity.get(), nullptr);
    EXPECT_TRUE(log.Has(109));
    QVMIME_U32 value = 1;
    EXPECT_EQ(QVMIMEGetCustomData(entity, &value), 1);
    EXPECT_EQ(value, 0u);
    QVMIME_U32 parts = 0;
    EXPECT_EQ(QVMIMEGetPartCount(entity, &parts), 1);
    // An entity to which nothing was added already counts one part, so a count of 1 is no proof
    // that a part was added.
    EXPECT_EQ(parts, 1u);
}

TEST(EntityCustomData, KeepsTheCallersValueAndLeavesLastErrorAlone) {
    Entity entity;
    MarkLastError();
    EXPECT_EQ(QVMIMESetCustomData(entity, 7), 1);
    QVMIME_U32 value = 0;
    EXPECT_EQ(QVMIMEGetCustomData(entity, &value), 1);
    EXPECT_EQ(value, 7u);
    // A null result pointer is accepted here and still reports success, unlike the null length of
    // QVMIMEGetDecodeParam, which is an invalid parameter.
    EXPECT_EQ(QVMIMEGetCustomData(entity, nullptr), 1);
    EXPECT_EQ(QVMIMEGetLastError(), kUntouched);
}

// A part handle keeps its content alive by itself: the body is read after the message was
// released, and the part then needs its own release.
TEST(EntityReferences, PartHandleOutlivesItsMessage) {
    QVMIME_HANDLE message = DecodeBuffer(
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nkept\r\n--b\r\n\r\nother\r\n--b--\r\n");
    ASSERT_NE(message, nullptr);
    QVMIME_HANDLE part = QVMIMEGetPartEx(message, 0);
    ASSERT_NE(part, nullptr);
    QVMIMERelease(message);
    EXPECT_EQ(PartBody(part), "kept");
    QVMIMERelease(part);
}

const char kRawMessage[] =
    "Subject: raw capture\r\n"
    "Content-Type: multipart/mixed; boundary=\"cut\"\r\n"
    "\r\n"
    "--cut\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "first\r\n"
    "--cut\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "c2Vjb25k\r\n"
    "--cut--\r\n";

std::string RawCapture(QVMIME_HANDLE entity) {
    QVMIME_U32 length = 0;
    if (!QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT, nullptr, nullptr, &length)) return "<none>";
    std::string bytes(length, '\0');
    QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT, nullptr, reinterpret_cast<QVMIME_BYTE*>(bytes.data()),
                         &length);
    bytes.resize(length);
    return bytes;
}

// The two parameters work in one direction each: KEEP_RAW can be set but not read, RAW_TEXT read
// but not set. Reading RAW_TEXT before a capture was started gives the invalid-handle code
// although the entity itself is valid.
TEST(DecodeParams, UnknownParametersFailWith87AndNoCaptureWith6) {
    Entity entity;
    EXPECT_EQ(QVMIMESetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
    QVMIME_U32 length = 0;
    EXPECT_EQ(QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_KEEP_RAW, nullptr, nullptr, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT, nullptr, nullptr, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_HANDLE);
    // With the capture started, the missing length pointer is the only reason left for the next
    // call to fail.
    ASSERT_EQ(QVMIMESetDecodeParam(entity, MIMELIB_DECODE_KEEP_RAW), 1);
    EXPECT_EQ(QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

TEST(DecodeParams, CaptureCollectsEveryByteParsedAndRestartsEmpty) {
    const std::string message = kRawMessage;
    Entity entity;
    // The capture is switched on before the decode, then the target of the bodies is chosen, and
    // the call that supplies the source comes last.
    ASSERT_EQ(QVMIMESetDecodeParam(entity, MIMELIB_DECODE_KEEP_RAW), 1);
    QVMIME_U32 length = 0;
    ASSERT_EQ(QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT, nullptr, nullptr, &length), 1);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(QVMIMEDecodeMessageToBuffer(entity), 1);
    ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(entity, message.data(), static_cast<QVMIME_U32>(message.size())), 1);
    EXPECT_EQ(RawCapture(entity), message);

    // A short buffer gets its size of the first bytes, without an error.
    char shortBuffer[8];
    std::memset(shortBuffer, '#', sizeof shortBuffer);
    // Five of the eight bytes are offered: "Subje" is copied and the sixth byte keeps its '#', so
    // no NUL is added. The length stays 5, the count copied, and doesn't tell that more text
    // exists.
    length = 5;
    EXPECT_EQ(QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT, nullptr,
                                   reinterpret_cast<QVMIME_BYTE*>(shortBuffer), &length),
              1);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(shortBuffer, 6), message.substr(0, 5) + "#");

    ASSERT_EQ(QVMIMESetDecodeParam(entity, MIMELIB_DECODE_KEEP_RAW), 1);
    EXPECT_EQ(RawCapture(entity), "");
}

TEST(DecodeParams, PushedTextIsCapturedAndEachPartKeepsItsOwnText) {
    const std::string message = kRawMessage;
    Entity entity;
    ASSERT_EQ(QVMIMESetDecodeParam(entity, MIMELIB_DECODE_KEEP_RAW), 1);
    ASSERT_EQ(QVMIMEDecodeMessageToBuffer(entity), 1);
    QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(entity);
    ASSERT_NE(stream, nullptr);
    // One byte per call is the hardest split for a parser: line ends and delimiters are cut at
    // each position, yet the capture must equal the text as a whole. The last argument is true for
    // the final byte only. QVMIMEWriteStream returns 0 on success, where the other exports here
    // return 1.
    for (size_t i = 0; i < message.size(); ++i) {
        ASSERT_EQ(QVMIMEWriteStream(stream, &message[i], 1, i + 1 == message.size()), 0u);
    }
    QVMIMEReleaseStream(stream);
    EXPECT_EQ(RawCapture(entity), message);
    Entity part(QVMIMEGetPartEx(entity, 0));
    ASSERT_NE(part.get(), nullptr);
    // The parameter was set on the message alone, yet its part has a capture too. It holds the
    // text of the first part and nothing of the second part's body.
    const std::string partText = RawCapture(part);
    EXPECT_NE(partText.find("first"), std::string::npos);
    EXPECT_EQ(partText.find("c2Vjb25k"), std::string::npos);
}

}  // namespace
