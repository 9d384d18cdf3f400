// Hostile sizes: a header block of 64 MiB, a line of 64 MiB without a line
// end (in the header block and in a part's body), 100,000 parts, 100,000
// header fields and multiparts nested 100,000 deep. Each decodes into
// memory without a crash and with the result its shape implies. (How time
// and memory grow with these sizes is measured by bench/limits_bench.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kLargeText = 64 * kMiB;
constexpr uint32_t kManyParts = 100000;
constexpr uint32_t kManyFields = 100000;
constexpr uint32_t kDeepNesting = 100000;
// Multiparts deeper than this are read as leaves (the library's limit).
constexpr uint32_t kMultipartDepthLimit = 64;

QVMIME_U32 HeaderCount(QVMIME_HANDLE entity) {
    QVMIME_U32 count = 0;
    QVMIMEGetContentHeaderCount(entity, &count);
    return count;
}

QVMIME_U32 PartCount(QVMIME_HANDLE entity) {
    QVMIME_U32 count = 0;
    QVMIMEGetPartCount(entity, &count);
    return count;
}

// Decodes the message into memory, in one buffer or pushed in pieces of
// 64 KiB.
QVMIME_HANDLE Decode(const std::string& message, bool pushed) {
    if (!pushed) return DecodeBuffer(message);
    QVMIME_HANDLE entity = QVMIMECreate();
    QVMIMEDecodeMessageToBuffer(entity);
    QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(entity);
    constexpr size_t kPiece = 64 * 1024;
    QVMIME_U32 code = 0;
    for (size_t at = 0; code == 0 && at < message.size(); at += kPiece) {
        const size_t piece = std::min(kPiece, message.size() - at);
        code = QVMIMEWriteStream(stream, message.data() + at, static_cast<QVMIME_U32>(piece),
                                 at + piece == message.size());
    }
    QVMIMEReleaseStream(stream);
    if (code != 0) {
        QVMIMERelease(entity);
        return nullptr;
    }
    return entity;
}

TEST(Limits, HeaderBlockOf64MiB) {
    const std::string field = "X-Filler: " + std::string(1000, 'v') + "\r\n";
    std::string message;
    message.reserve(kLargeText + 100);
    uint32_t fields = 0;
    while (message.size() < kLargeText) {
        message += field;
        ++fields;
    }
    message += "\r\nbody";
    for (bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "pushed" : "one buffer");
        Entity entity(Decode(message, pushed));
        ASSERT_NE(entity.get(), nullptr);
        EXPECT_EQ(HeaderCount(entity), fields);
        EXPECT_EQ(PartBody(entity), "body");
    }
}

TEST(Limits, LineOf64MiBWithoutALineEnd) {
    const std::string line(kLargeText, 'x');
    struct Case {
        const char* what;
        std::string message;
        uint32_t fields;
        bool inPart;
        size_t bodySize;  // of the message or its one part
    };
    const Case cases[] = {
        // The end of the text completes a header block that never ended,
        // the long field too; there is no body.
        {"in the header block", "Subject: one\r\nX-Long: " + line, 2, false, 0},
        {"in a body", "Subject: one\r\n\r\n" + line, 1, false, line.size()},
        {"in a part", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n" + line, 1, true, line.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entity entity(DecodeBuffer(c.message));
        ASSERT_NE(entity.get(), nullptr);
        EXPECT_EQ(HeaderCount(entity), c.fields);
        if (c.fields == 2) {
            QVMIME_U32 length = 0;
            ASSERT_EQ(QVMIMEGetContentHeaderValueEx(entity, "X-Long", nullptr, &length), 1);
            EXPECT_EQ(length, line.size() + 1);
        }
        Entity part(c.inPart ? QVMIMEGetPartEx(entity, 0) : nullptr);
        QVMIME_U32 size = 0;
        QVMIMEGetPartToBuffer(c.inPart ? part.get() : entity.get(), nullptr, &size);
        EXPECT_EQ(size, c.bodySize);
    }
}

TEST(Limits, HundredThousandParts) {
    std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (uint32_t i = 0; i < kManyParts; ++i) message += "--b\r\n\r\n" + std::to_string(i) + "\r\n";
    message += "--b--\r\n";
    for (bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "pushed" : "one buffer");
        Entity entity(Decode(message, pushed));
        ASSERT_NE(entity.get(), nullptr);
        ASSERT_EQ(PartCount(entity), kManyParts);
        for (uint32_t i : {0u, kManyParts / 2, kManyParts - 1}) {
            Entity part(QVMIMEGetPartEx(entity, i));
            EXPECT_EQ(PartBody(part), std::to_string(i));
        }
    }
}

TEST(Limits, HundredThousandHeaderFields) {
    std::string message;
    for (uint32_t i = 0; i < kManyFields; ++i) message += "X-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    message += "\r\nbody";
    for (bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "pushed" : "one buffer");
        Entity entity(Decode(message, pushed));
        ASSERT_NE(entity.get(), nullptr);
        EXPECT_EQ(HeaderCount(entity), kManyFields);
        QVMIME_U32 length = 16;
        char value[16] = {};
        const std::string last = "X-" + std::to_string(kManyFields - 1);
        ASSERT_EQ(QVMIMEGetContentHeaderValueEx(entity, last.c_str(), value, &length), 1);
        EXPECT_EQ(std::string(value), std::to_string(kManyFields - 1));
    }
}

TEST(Limits, MultipartsNestedHundredThousandDeep) {
    // No boundary is the start of another ("b1" would be of "b10").
    const auto boundary = [](uint32_t i) { return "b" + std::to_string(i) + "x"; };
    std::string message;
    for (uint32_t i = 0; i < kDeepNesting; ++i) {
        message += "Content-Type: multipart/mixed; boundary=" + boundary(i) + "\r\n\r\n--" + boundary(i) + "\r\n";
    }
    message += "\r\ninnermost\r\n";
    for (uint32_t i = kDeepNesting; i-- > 0;) message += "--" + boundary(i) + "--\r\n";
    for (bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "pushed" : "one buffer");
        Entity entity(Decode(message, pushed));
        ASSERT_NE(entity.get(), nullptr);
        // Down the chain of first parts: multiparts up to the limit, then a
        // leaf that holds the rest of the text.
        uint32_t depth = 0;
        QVMIME_HANDLE current = entity;
        std::vector<QVMIME_HANDLE> chain;
        while (QVMIME_HANDLE part = QVMIMEGetPartEx(current, 0)) {
            chain.push_back(part);
            current = part;
            ++depth;
        }
        EXPECT_GE(depth, kMultipartDepthLimit);
        EXPECT_LE(depth, kMultipartDepthLimit + 2);
        EXPECT_NE(PartBody(current).find("innermost"), std::string::npos);
        for (QVMIME_HANDLE part : chain) QVMIMERelease(part);
    }
}

}  // namespace
