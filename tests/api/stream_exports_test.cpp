// Push streams: their handle checks, and parts whose body the caller pushes
// while the message is being encoded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

// Record of what an encoder hands to Collect. The bytes are joined, while lengths and ends get one
// entry per call at the same index, so a test can check both the message and how the last call
// looked.
struct Output {
    std::string bytes;
    std::vector<QVMIME_U32> lengths;
    std::vector<QVMIME_U32> ends;
};

// Write callback for the encodes below. The context must point to an Output that lives until the
// last push, because pushes call this again after the encode call has returned.
QVMIME_U32 QVMIME_CALL Collect(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length,
                               QVMIME_U32 end) {
    auto* out = static_cast<Output*>(context);
    out->bytes.append(reinterpret_cast<const char*>(data), length);
    out->lengths.push_back(length);
    out->ends.push_back(end);
    return 0;
}

// The bodies of the parts of an encoded message, decoded again.
std::vector<std::string> Bodies(const std::string& encoded) {
    std::vector<std::string> bodies;
    QVMIME_HANDLE decoded = DecodeBuffer(encoded);
    // An undecodable message gives an empty list, which fails the comparison in the calling test
    // instead of crashing here.
    if (decoded == nullptr) return bodies;
    Entity message(decoded);
    QVMIME_U32 count = 0;
    QVMIMEGetPartCount(message, &count);
    for (QVMIME_U32 i = 0; i < count; ++i) {
        Entity part(QVMIMEGetPartEx(message, i));
        bodies.push_back(PartBody(part));
    }
    return bodies;
}

// Write and release must both recognise a handle that is no live stream. A write answers with a
// return code, and a release shows its refusal in the log; neither changes the last error.
TEST(StreamHandleCheck, RejectsNullReleasedAndWrongKindHandlesWithCode6AndEvent112) {
    Entity entity;
    // Opened only to get a real stream handle, which the next release turns into a stale one.
    QVMIME_STREAM released = QVMIMEDecodeMessageFromStream(entity);
    ASSERT_NE(released, nullptr);
    QVMIMEReleaseStream(released);
    struct Case {
        const char* what;
        QVMIME_STREAM handle;
    };
    const Case cases[] = {{"null", nullptr}, {"released", released}, {"entity", entity.get()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        MarkLastError();
        EXPECT_EQ(QVMIMEWriteStream(c.handle, "x", 1, 0), QVMIME_ERROR_INVALID_HANDLE);
        // QVMIMEWriteStream reports through its return value, so callers must not look for the
        // reason in the last error.
        EXPECT_EQ(QVMIMEGetLastError(), kUntouched);
        const LogCapture::Event* rejected = log.Find(112);
        ASSERT_NE(rejected, nullptr);
        EXPECT_EQ(rejected->level, 1u);
        // The event carries the low 32 bits of the handle: 0 for null, and a cut-off value where
        // pointers are 64 bits wide.
        EXPECT_EQ(rejected->number, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.handle) & 0xFFFFFFFFu));
        // Without this, event 112 from the write would also satisfy the check made after the
        // release.
        log.Clear();
        QVMIMEReleaseStream(c.handle);
        EXPECT_TRUE(log.Has(113));
        EXPECT_TRUE(log.Has(112));
        EXPECT_EQ(QVMIMEGetLastError(), kUntouched);
    }
    // The entity survived being offered as a stream.
    QVMIME_U32 count = 0;
    EXPECT_EQ(QVMIMEGetPartCount(entity, &count), 1);
}

TEST(DecodeStream, LogsEvent148AndHoldsItsEntity) {
    LogCapture log;
    QVMIME_HANDLE entity = QVMIMECreate();
    // The decode target is chosen before the stream is opened, so it is in place when the text
    // arrives.
    ASSERT_EQ(QVMIMEDecodeMessageToBuffer(entity), 1);
    QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(entity);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(log.Has(148));
    // The stream keeps the entity alive after the caller's release.
    QVMIMERelease(entity);
    const std::string text = "Subject: late\r\n\r\nbody";
    // The final 1 marks the end of the input. The whole message goes through in one push, at a
    // time when the stream alone holds the entity.
    EXPECT_EQ(QVMIMEWriteStream(stream, text.data(), static_cast<QVMIME_U32>(text.size()), 1), 0u);
    QVMIMEReleaseStream(stream);
}

// A message of three parts: memory, pushed, memory.
class StreamFedPart : public ::testing::Test {
protected:
    // The parts are added in the order they are written. Memory on both sides of the pushed part
    // lets the tests see where the writer stopped and that it went on afterwards.
    void SetUp() override {
        ASSERT_EQ(QVMIMESetContentHeader(message_, "Content-Type", "multipart/mixed"), 1);
        ASSERT_EQ(QVMIMEAddPartFromBuffer(message_, "alpha", 5), 1);
        stream_ = QVMIMEAddPartFromStream(message_);
        ASSERT_NE(stream_, nullptr);
        ASSERT_EQ(QVMIMEAddPartFromBuffer(message_, "omega", 5), 1);
    }
    // Runs before message_ is destroyed. A test that has released the stream itself must set
    // stream_ to null; releasing null is then merely refused and logged.
    void TearDown() override { QVMIMEReleaseStream(stream_); }

    Entity message_;
    QVMIME_STREAM stream_ = nullptr;
};

TEST_F(StreamFedPart, EncodingToAStreamWaitsForThePushesAndEndsWithAnEmptyFinalWrite) {
    Output out;
    const MIMEEncodeCallbacks callbacks = {nullptr, Collect, &out};
    // A return of 0 together with the pending code is a pause, not a failure: the text up to the
    // pushed part is out, and the rest follows from inside the push calls.
    EXPECT_EQ(QVMIMEEncodeMessageToStream(message_, &callbacks), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_S_PENDING);
    EXPECT_NE(out.bytes.find("alpha"), std::string::npos);
    EXPECT_EQ(out.bytes.find("omega"), std::string::npos);
    const size_t beforePushes = out.bytes.size();

    EXPECT_EQ(QVMIMEWriteStream(stream_, "pushed ", 7, 0), 0u);
    // Searching from the earlier size proves that these bytes reached the callback during the push
    // and were not held back until the part ended.
    EXPECT_NE(out.bytes.find("pushed ", beforePushes), std::string::npos);
    // The end flag closes the part. The same call then writes the last part and the closing
    // boundary, so the message is complete when it returns.
    EXPECT_EQ(QVMIMEWriteStream(stream_, "body", 4, 1), 0u);
    // back() on an empty vector is undefined, so the test has to stop here if no write was
    // recorded.
    ASSERT_FALSE(out.ends.empty());
    EXPECT_EQ(out.ends.back(), 1u);
    // The end is announced by a write of its own with no bytes; a callback must not take a length
    // of 0 for an error.
    EXPECT_EQ(out.lengths.back(), 0u);
    EXPECT_EQ(Bodies(out.bytes), (std::vector<std::string>{"alpha", "pushed body", "omega"}));
}

TEST_F(StreamFedPart, EncodingToAFileKeepsTheFileUntilTheMessageIsComplete) {
    ScratchFolder folder;
    const std::string path = folder.File("pending.eml");
    EXPECT_EQ(QVMIMEEncodeMessageToFile(message_, path.c_str()), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_S_PENDING);
    EXPECT_EQ(QVMIMEWriteStream(stream_, "into ", 5, 0), 0u);
    // The last push finishes the file too: it is read back right after this, with no closing call
    // and the stream still open.
    EXPECT_EQ(QVMIMEWriteStream(stream_, "the file", 8, 1), 0u);
    EXPECT_EQ(Bodies(ReadFile(path)), (std::vector<std::string>{"alpha", "into the file", "omega"}));
}

// A file on a full disk (the full device, which Wine reaches through its
// drive Z:): the encode fails at once with a write code instead of waiting
// for the pushes over bytes that never reached the file, and logs no body
// as written (event 157).
TEST_F(StreamFedPart, EncodingToAFullDiskFailsInsteadOfWaiting) {
    const std::string fullDevice = FullDevice();
    if (fullDevice.empty()) GTEST_SKIP() << "no full device";
    // Capturing starts before the encode so that a body logged as written during the call would be
    // seen.
    LogCapture log;
    EXPECT_EQ(QVMIMEEncodeMessageToFile(message_, fullDevice.c_str()), 0);
    const QVMIME_U32 code = QVMIMEGetLastError();
    EXPECT_NE(code, 0u);
    // The exact write code is left open, but pending would tell the caller to push into a file
    // that has already failed. The memory part comes first, so there are bytes to write before the
    // writer could wait.
    EXPECT_NE(code, MIMELIB_S_PENDING);
    EXPECT_FALSE(log.Has(157));
}

TEST_F(StreamFedPart, PushesBeforeTheWriterWaitsAreDropped) {
    // The result is 0 although the bytes are thrown away, so success from a push doesn't prove
    // that the data went into a message. The encode has to be started first.
    EXPECT_EQ(QVMIMEWriteStream(stream_, "too early", 9, 0), 0u);
    Output out;
    const MIMEEncodeCallbacks callbacks = {nullptr, Collect, &out};
    EXPECT_EQ(QVMIMEEncodeMessageToStream(message_, &callbacks), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_S_PENDING);
    EXPECT_EQ(QVMIMEWriteStream(stream_, "on time", 7, 1), 0u);
    EXPECT_EQ(out.bytes.find("too early"), std::string::npos);
    EXPECT_EQ(Bodies(out.bytes), (std::vector<std::string>{"alpha", "on time", "omega"}));
}

TEST_F(StreamFedPart, EncodingAgainAfterThePushedBodyIsGoneFailsOnEveryTarget) {
    Output first;
    const MIMEEncodeCallbacks firstCallbacks = {nullptr, Collect, &first};
    EXPECT_EQ(QVMIMEEncodeMessageToStream(message_, &firstCallbacks), 0);
    EXPECT_EQ(QVMIMEWriteStream(stream_, "pushed body", 11, 1), 0u);
    EXPECT_EQ(Bodies(first.bytes), (std::vector<std::string>{"alpha", "pushed body", "omega"}));
    QVMIMEReleaseStream(stream_);
    // Keeps TearDown from releasing the same handle a second time.
    stream_ = nullptr;

    // The pushed bytes were written once and are held nowhere: a message
    // with that part empty would be a different message reported as written.
    Output again;
    const MIMEEncodeCallbacks againCallbacks = {nullptr, Collect, &again};
    EXPECT_EQ(QVMIMEEncodeMessageToStream(message_, &againCallbacks), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_PART_IS_STREAM);
    ScratchFolder folder;
    const std::string path = folder.File("again.eml");
    EXPECT_EQ(QVMIMEEncodeMessageToFile(message_, path.c_str()), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_PART_IS_STREAM);
    // The second round makes sure that the failed memory encode leaves nothing behind that a
    // repeated call could report as a finished message.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        QVMIME_U32 length = 0;
        EXPECT_EQ(QVMIMEEncodeMessageToBuffer(message_, nullptr, &length), 0);
        EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_PART_IS_STREAM);
    }
}

// The part after the pushed one is a file that is gone by the time the
// pushes resume the writer: the memory encode fails in the last push, and
// the text before that part is not handed out later as the message.
TEST(StreamFedParts, MemoryEncodeThatFailsInAPushFailsEveryLaterCopy) {
    ScratchFolder folder;
    const std::string path = folder.File("later.txt");
    WriteFile(path, "later");
    Entity message;
    ASSERT_EQ(QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed"), 1);
    // The pushed part is added ahead of the file, so the writer stops before it gets to the file.
    QVMIME_STREAM stream = QVMIMEAddPartFromStream(message);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(QVMIMEAddPartFromFile(message, path.c_str()), 1);
    QVMIME_U32 length = 0;
    // Asking for the size already starts the encode, which then waits at the pushed part.
    EXPECT_EQ(QVMIMEEncodeMessageToBuffer(message, nullptr, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_S_PENDING);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // The push delivers its own bytes, but its end flag moves the writer on to the missing file.
    // The return value therefore reports the failure of a later part.
    const QVMIME_U32 failed = QVMIMEWriteStream(stream, "pushed", 6, 1);
    EXPECT_NE(failed, 0u);
    EXPECT_NE(failed, MIMELIB_S_PENDING);
    char text[4096];
    for (QVMIME_BYTE* buffer : {static_cast<QVMIME_BYTE*>(nullptr), reinterpret_cast<QVMIME_BYTE*>(text)}) {
        SCOPED_TRACE(buffer == nullptr ? "size" : "copy");
        // The length is both input and output, so it is set anew for each round: 0 for the size
        // query, the buffer's size for the copy.
        length = buffer == nullptr ? 0 : sizeof text;
        EXPECT_EQ(QVMIMEEncodeMessageToBuffer(message, buffer, &length), 0);
        // Both later calls must repeat the code the push returned, so a caller who ignored that
        // result still learns why there is no message.
        EXPECT_EQ(QVMIMEGetLastError(), failed);
    }
    QVMIMEReleaseStream(stream);
}

TEST(StreamFedParts, EachStreamFeedsItsOwnPartInOrder) {
    Entity message;
    ASSERT_EQ(QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed"), 1);
    QVMIME_STREAM first = QVMIMEAddPartFromStream(message);
    QVMIME_STREAM second = QVMIMEAddPartFromStream(message);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QVMIME_U32 count = 0;
    QVMIMEGetPartCount(message, &count);
    EXPECT_EQ(count, 2u);
    Output out;
    const MIMEEncodeCallbacks callbacks = {nullptr, Collect, &out};
    EXPECT_EQ(QVMIMEEncodeMessageToStream(message, &callbacks), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_S_PENDING);
    // Ending the first part moves the writer to the second pushed part, where it waits again,
    // hence the pending code. The next push ends the message and returns 0.
    EXPECT_EQ(QVMIMEWriteStream(first, "one", 3, 1), MIMELIB_S_PENDING);
    EXPECT_EQ(QVMIMEWriteStream(second, "two", 3, 1), 0u);
    EXPECT_EQ(Bodies(out.bytes), (std::vector<std::string>{"one", "two"}));
    QVMIMEReleaseStream(first);
    QVMIMEReleaseStream(second);
}

TEST(StreamFedParts, PushedBodyGoesThroughThePartsTransferEncoding) {
    Entity message;
    ASSERT_EQ(QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed"), 1);
    ASSERT_EQ(QVMIMEAddPartFromBuffer(message, "first", 5), 1);
    QVMIME_STREAM stream = QVMIMEAddPartFromStream(message);
    ASSERT_NE(stream, nullptr);
    Entity part(QVMIMEGetPartEx(message, 1));
    // The header is set after the stream was opened but before the encode, which is early enough
    // for the pushed bytes to be encoded with it.
    ASSERT_EQ(QVMIMESetContentHeader(part, "Content-Transfer-Encoding", "base64"), 1);
    Output out;
    const MIMEEncodeCallbacks callbacks = {nullptr, Collect, &out};
    EXPECT_EQ(QVMIMEEncodeMessageToStream(message, &callbacks), 0);
    // The zero byte makes the explicit length of 3 necessary, here and in the expected string
    // below.
    EXPECT_EQ(QVMIMEWriteStream(stream, "\x00\xff\x10", 3, 1), 0u);
    // The bytes 00 FF 10 split into the 6-bit values 0, 15, 60 and 16, which base64 writes as A,
    // P, 8 and Q. Three bytes fill one group, so no padding follows.
    EXPECT_NE(out.bytes.find("AP8Q"), std::string::npos);
    EXPECT_EQ(Bodies(out.bytes), (std::vector<std::string>{"first", std::string("\x00\xff\x10", 3)}));
    QVMIMEReleaseStream(stream);
}

TEST(StreamFedParts, StreamReleasedBeforeItsPartIsWrittenLeavesAnEmptyPart) {
    Entity message;
    ASSERT_EQ(QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed"), 1);
    ASSERT_EQ(QVMIMEAddPartFromBuffer(message, "before", 6), 1);
    QVMIME_STREAM stream = QVMIMEAddPartFromStream(message);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(QVMIMEAddPartFromBuffer(message, "after", 5), 1);
    // Released before the encode, the part has no one left to wait for. The encode finishes in one
    // call with an empty body, unlike a part whose pushed body was already written once, which
    // makes a later encode fail.
    QVMIMEReleaseStream(stream);
    Output out;
    const MIMEEncodeCallbacks callbacks = {nullptr, Collect, &out};
    ASSERT_EQ(QVMIMEEncodeMessageToStream(message, &callbacks), 1);
    // The empty part keeps its place between the others, so the parts after it don't change their
    // index.
    EXPECT_EQ(Bodies(out.bytes), (std::vector<std::string>{"before", "", "after"}));
}

}  // namespace
