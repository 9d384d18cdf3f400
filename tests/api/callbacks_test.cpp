// What a caller may do from inside the library's callbacks and with one
// handle on two threads: give back its last reference while an export runs,
// take and give back references at once, and push again after a push failed.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

const char kMessage[] =
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nfirst body\r\n"
    "--b\r\nContent-Transfer-Encoding: base64\r\n\r\nc2Vjb25kIGJvZHk=\r\n"
    "--b--\r\n";

// Gives back the handles it holds at the first callback, then goes on
// collecting what reaches it.
struct Releaser {
    QVMIME_HANDLE entity = nullptr;
    QVMIME_STREAM stream = nullptr;
    int calls = 0;
    std::string bytes;

    void ReleaseOnce() {
        if (calls++ != 0) return;
        if (stream != nullptr) QVMIMEReleaseStream(stream);
        if (entity != nullptr) QVMIMERelease(entity);
    }
    static QVMIME_U32 QVMIME_CALL Write(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length,
                                        QVMIME_U32) {
        auto* self = static_cast<Releaser*>(context);
        self->ReleaseOnce();
        self->bytes.append(reinterpret_cast<const char*>(data), length);
        return 0;
    }
    static QVMIME_U32 QVMIME_CALL OnEntity(void* context, QVMIME_HANDLE) {
        static_cast<Releaser*>(context)->ReleaseOnce();
        return 1;
    }
    static QVMIME_U32 QVMIME_CALL OpenPart(void* context, QVMIME_HANDLE, void** partContext) {
        *partContext = context;
        return 1;
    }
};

MIMEDecodeCallbacks DecodeCallbacksOf(Releaser& releaser) {
    return MIMEDecodeCallbacks{nullptr, &Releaser::OnEntity, &Releaser::OpenPart, &Releaser::Write, &releaser};
}

// The caller's only reference given back from inside a callback: the
// running export finishes on a live tree, and the handle is invalid after.
TEST(Callbacks, ReleasingTheLastReferenceInsideACallbackWaitsForTheExport) {
    {
        const std::string text = EncodeToString(Entity(DecodeBuffer(kMessage)));
        Releaser releaser;
        releaser.entity = DecodeBuffer(kMessage);
        ASSERT_NE(releaser.entity, nullptr);
        const MIMEEncodeCallbacks callbacks{nullptr, &Releaser::Write, &releaser};
        EXPECT_EQ(QVMIMEEncodeMessageToStream(releaser.entity, &callbacks), 1);
        EXPECT_EQ(releaser.bytes, text);
        EXPECT_EQ(QVMIMEGetContentHeaderCount(releaser.entity, nullptr), 0);
        EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_HANDLE);
    }
    {
        Releaser releaser;
        releaser.entity = QVMIMECreate();
        const MIMEDecodeCallbacks callbacks = DecodeCallbacksOf(releaser);
        ASSERT_EQ(QVMIMEDecodeMessageToStream(releaser.entity, &callbacks), 1);
        EXPECT_EQ(QVMIMEDecodeMessageFromBuffer(releaser.entity, kMessage, sizeof kMessage - 1), 1);
        EXPECT_EQ(releaser.bytes, "first bodysecond body");
        EXPECT_EQ(QVMIMEGetContentHeaderCount(releaser.entity, nullptr), 0);
    }
    {
        // The stream and the message both go inside a push.
        Releaser releaser;
        releaser.entity = QVMIMECreate();
        const MIMEDecodeCallbacks callbacks = DecodeCallbacksOf(releaser);
        ASSERT_EQ(QVMIMEDecodeMessageToStream(releaser.entity, &callbacks), 1);
        releaser.stream = QVMIMEDecodeMessageFromStream(releaser.entity);
        ASSERT_NE(releaser.stream, nullptr);
        EXPECT_EQ(QVMIMEWriteStream(releaser.stream, kMessage, sizeof kMessage - 1, 1), 0u);
        EXPECT_EQ(releaser.bytes, "first bodysecond body");
        EXPECT_EQ(QVMIMEWriteStream(releaser.stream, "x", 1, 0), QVMIME_ERROR_INVALID_HANDLE);
        EXPECT_EQ(QVMIMEGetContentHeaderCount(releaser.entity, nullptr), 0);
    }
}

// Two threads taking and giving back references to one part at once: the
// count stays exact, so the part lives as long as its message holds it.
TEST(Callbacks, ReferencesToOneTreeMayBeTakenOnTwoThreadsAtOnce) {
    Entity message(DecodeBuffer(kMessage));
    ASSERT_NE(message.get(), nullptr);
    const auto churn = [&message] {
        for (int i = 0; i < 50000; ++i) QVMIMERelease(QVMIMEGetPartEx(message, 0));
    };
    std::thread first(churn);
    std::thread second(churn);
    first.join();
    second.join();
    Entity part(QVMIMEGetPartEx(message, 0));
    ASSERT_NE(part.get(), nullptr);
    EXPECT_EQ(PartBody(part), "first body");
}

// A body callback that fails once: that push and every later one return
// its code at once, and nothing more is delivered or consumed.
TEST(Callbacks, AfterAFailedPushEveryPushReturnsThatFailureAndDeliversNothing) {
    struct Failing {
        int calls = 0;
        static QVMIME_U32 QVMIME_CALL Write(void* context, QVMIME_HANDLE, const QVMIME_BYTE*, QVMIME_U32,
                                            QVMIME_U32) {
            ++static_cast<Failing*>(context)->calls;
            return 0xE0C0FFEEu;
        }
        static QVMIME_U32 QVMIME_CALL OpenPart(void* context, QVMIME_HANDLE, void** partContext) {
            *partContext = context;
            return 1;
        }
    } failing;
    Entity entity;
    const MIMEDecodeCallbacks callbacks{nullptr, nullptr, &Failing::OpenPart, &Failing::Write, &failing};
    ASSERT_EQ(QVMIMEDecodeMessageToStream(entity, &callbacks), 1);
    QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(entity);
    ASSERT_NE(stream, nullptr);
    const std::string head = "Content-Type: text/plain\r\n\r\n";
    EXPECT_EQ(QVMIMEWriteStream(stream, head.data(), static_cast<QVMIME_U32>(head.size()), 0), 0u);
    const std::string line(1000, 'x');
    EXPECT_EQ(QVMIMEWriteStream(stream, line.data(), static_cast<QVMIME_U32>(line.size()), 0), 0xE0C0FFEEu);
    const int callsAtFailure = failing.calls;
    for (int push = 0; push < 100; ++push) {
        EXPECT_EQ(QVMIMEWriteStream(stream, line.data(), static_cast<QVMIME_U32>(line.size()), 0), 0xE0C0FFEEu);
    }
    EXPECT_EQ(QVMIMEWriteStream(stream, nullptr, 0, 1), 0xE0C0FFEEu);
    EXPECT_EQ(failing.calls, callsAtFailure);
    QVMIMEReleaseStream(stream);
}

}  // namespace
