// Faults from outside, through the public interface only: a write callback
// that fails at its k-th call, for every k of a whole encode and decode, and
// an output file whose writes fail. Each failure reaches the caller with its
// code, stops the writing at once, and leaves an entity that can still be
// read, encoded and released without leaving anything in the temporary
// directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

constexpr uint32_t kCallbackCode = 0xE0C0FFEEu;

// Writes into a string; fails with kCallbackCode at call number failAt
// (from 1; 0 never) and notes any call after that.
struct FailingWrites {
    uint32_t failAt = 0;
    uint32_t calls = 0;
    bool failed = false;
    bool calledAfterFailure = false;
    std::string bytes;
    std::vector<std::string> bodies;  // decoding: one per part

    static QVMIME_U32 QVMIME_CALL Write(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length,
                                        QVMIME_U32) {
        auto* self = static_cast<FailingWrites*>(context);
        return self->Take(data, length, nullptr);
    }
    static QVMIME_U32 QVMIME_CALL OpenPart(void* context, QVMIME_HANDLE, void** partContext) {
        auto* self = static_cast<FailingWrites*>(context);
        self->bodies.emplace_back();
        *partContext = self;
        return 1;
    }
    static QVMIME_U32 QVMIME_CALL WriteBody(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data,
                                            QVMIME_U32 length, QVMIME_U32) {
        auto* self = static_cast<FailingWrites*>(context);
        return self->Take(data, length, &self->bodies.back());
    }
    QVMIME_U32 Take(const QVMIME_BYTE* data, QVMIME_U32 length, std::string* body) {
        if (failed) calledAfterFailure = true;
        if (++calls == failAt) {
            failed = true;
            return kCallbackCode;
        }
        if (length > 0) {
            bytes.append(reinterpret_cast<const char*>(data), length);
            if (body != nullptr) body->append(reinterpret_cast<const char*>(data), length);
        }
        return 0;
    }
};

const char kMessage[] =
    "Subject: faults\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "caf=C3=A9 with a soft=\r\n"
    "break and =3D\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=inner\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\n"
    "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f\r\n"
    "--inner\r\n"
    "\r\n"
    "plain part without fields\r\n"
    "--inner--\r\n"
    "--outer--\r\n";

// A tree for encoding: a quoted-printable text, a nested multipart with a
// base64 part and a plain one. Boundaries are given, so that every encoding
// writes the same bytes.
void BuildTree(QVMIME_HANDLE message, const std::string& binary) {
    static const char kText[] = "caf\xc3\xa9 =, a line with a trailing space \r\n.and a dot";
    QVMIMESetContentHeader(message, "Subject", "faults");
    QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed");
    QVMIMESetContentHeaderParam(message, "Content-Type", "boundary", "outer");
    Entity text;
    QVMIMESetContentHeader(text, "Content-Type", "text/plain");
    QVMIMESetContentHeader(text, "Content-Transfer-Encoding", "quoted-printable");
    QVMIMEAddPartFromBuffer(text, kText, sizeof kText - 1);
    QVMIMEAddPart(message, text);
    Entity nested;
    QVMIMESetContentHeader(nested, "Content-Type", "multipart/alternative");
    QVMIMESetContentHeaderParam(nested, "Content-Type", "boundary", "inner");
    Entity data;
    QVMIMESetContentHeader(data, "Content-Type", "application/octet-stream");
    QVMIMESetContentHeader(data, "Content-Transfer-Encoding", "base64");
    QVMIMEAddPartFromBuffer(data, binary.data(), static_cast<QVMIME_U32>(binary.size()));
    QVMIMEAddPart(nested, data);
    Entity plain;
    QVMIMESetContentHeader(plain, "Content-Type", "text/plain");
    QVMIMEAddPartFromBuffer(plain, "plain", 5);
    QVMIMEAddPart(nested, plain);
    QVMIMEAddPart(message, nested);
}

std::string Binary() {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
    return bytes;
}

FailingWrites EncodeFailingAt(QVMIME_HANDLE message, uint32_t failAt, QVMIME_BOOL* result) {
    FailingWrites writes;
    writes.failAt = failAt;
    const MIMEEncodeCallbacks callbacks = {nullptr, &FailingWrites::Write, &writes};
    *result = QVMIMEEncodeMessageToStream(message, &callbacks);
    return writes;
}

TEST(FaultInjection, EncodeStopsAtAFailingWriteForEveryCallAndTheMessageStaysWhole) {
    const std::string binary = Binary();
    TemporaryDirectory temporary;
    std::string full;
    uint32_t calls = 0;
    {
        Entity message;
        BuildTree(message, binary);
        QVMIME_BOOL result = 0;
        const FailingWrites writes = EncodeFailingAt(message, 0, &result);
        ASSERT_EQ(result, 1);
        full = writes.bytes;
        calls = writes.calls;
    }
    ASSERT_GT(calls, 10u);
    for (uint32_t k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing write " + std::to_string(k));
        Entity message;
        BuildTree(message, binary);
        QVMIME_BOOL result = 1;
        const FailingWrites writes = EncodeFailingAt(message, k, &result);
        const uint32_t code = QVMIMEGetLastError();
        EXPECT_EQ(result, 0);
        // A failure inside a header block is reported as such.
        EXPECT_TRUE(code == kCallbackCode || code == MIMELIB_E_WRITE_HEADERS) << std::hex << code;
        EXPECT_FALSE(writes.calledAfterFailure);
        EXPECT_EQ(full.compare(0, writes.bytes.size(), writes.bytes), 0) << "what was written is the start";
        // Encoding again writes the whole message.
        const FailingWrites again = EncodeFailingAt(message, 0, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(again.bytes, full);
    }
    EXPECT_EQ(temporary.Leftovers(), "");
}

FailingWrites DecodeFailingAt(QVMIME_HANDLE message, uint32_t failAt, QVMIME_BOOL* result) {
    FailingWrites writes;
    writes.failAt = failAt;
    const MIMEDecodeCallbacks callbacks = {nullptr, nullptr, &FailingWrites::OpenPart, &FailingWrites::WriteBody,
                                           &writes};
    QVMIMEDecodeMessageToStream(message, &callbacks);
    *result = QVMIMEDecodeMessageFromBuffer(message, kMessage, sizeof kMessage - 1);
    return writes;
}

TEST(FaultInjection, DecodeStopsAtAFailingWriteForEveryCallAndTheTreeStaysUsable) {
    TemporaryDirectory temporary;
    std::vector<std::string> bodies;
    uint32_t calls = 0;
    {
        Entity message;
        QVMIME_BOOL result = 0;
        const FailingWrites writes = DecodeFailingAt(message, 0, &result);
        ASSERT_EQ(result, 1);
        bodies = writes.bodies;
        calls = writes.calls;
    }
    ASSERT_EQ(bodies.size(), 3u);
    for (uint32_t k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing write " + std::to_string(k));
        Entity message;
        QVMIME_BOOL result = 1;
        const FailingWrites writes = DecodeFailingAt(message, k, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(QVMIMEGetLastError(), kCallbackCode);
        EXPECT_FALSE(writes.calledAfterFailure);
        ASSERT_LE(writes.bodies.size(), bodies.size());
        for (size_t i = 0; i < writes.bodies.size(); ++i) {
            EXPECT_EQ(bodies[i].compare(0, writes.bodies[i].size(), writes.bodies[i]), 0) << "body " << i;
        }
        // The tree that was built answers queries and can be written out.
        DescribeTree(message);
        QVMIME_U32 length = 0;
        QVMIMEEncodeMessageToBuffer(message, nullptr, &length);
    }
    EXPECT_EQ(temporary.Leftovers(), "");
}

// The writes of an output file fail as on a full disk (the full device,
// which Wine reaches through its drive Z:): the encode reports the
// platform's code, not the one for a file that cannot be created, and the
// message itself is unharmed.
TEST(FaultInjection, EncodeIntoAFullDiskReportsTheWriteFailure) {
    const std::string fullDevice = FullDevice();
    if (fullDevice.empty()) GTEST_SKIP() << "no full device";
    const std::string binary = Binary();
    TemporaryDirectory temporary;
    {
        Entity message;
        BuildTree(message, binary);
        EXPECT_EQ(QVMIMEEncodeMessageToFile(message, fullDevice.c_str()), 0);
        const uint32_t code = QVMIMEGetLastError();
        EXPECT_NE(code, 0u);
        EXPECT_NE(code, QVMIME_ERROR_OPEN_FAILED);
        EXPECT_NE(code, MIMELIB_S_PENDING);
        QVMIME_BOOL result = 0;
        EXPECT_FALSE(EncodeFailingAt(message, 0, &result).bytes.empty());
        EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(temporary.Leftovers(), "");
}

}  // namespace
