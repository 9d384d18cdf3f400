// Writing messages with parts whose data is pushed while the message is
// being written, and the three encode operations around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "base/result_codes.h"
#include "entity_test_support.h"

namespace qvmime {
namespace {

using testing_support::Bytes;
using testing_support::EntityRef;
using testing_support::HeaderText;
using testing_support::Length;
using testing_support::ReadFile;
using testing_support::RecordingStream;
using testing_support::ScratchFolder;
using testing_support::SetMultipartType;
using testing_support::WrittenText;

// Fits the recorder to the encode callback. Its return value is passed on, so an error set in the
// recorder reaches the encoder.
uint32_t RecordWrite(void* context, void* /*entity*/, const uint8_t* data, uint32_t length, uint32_t end) {
    return static_cast<RecordingStream*>(context)->Write(data, length, end);
}

const std::string kS1 = "first pushed body, base64";
// Holds an equals sign and a space before the line end, both of which quoted-printable has to
// escape.
const std::string kS2 = "second = pushed, quoted-printable \r\nline";
const std::string kS3 = "third, 7bit";

// msg [ A, S1 (base64), M2 [ B, S2 (quoted-printable) ], S3 ]: with streams
// the three S parts are stream-fed; without, they hold the same bytes in
// buffers, which gives the text the pushes must produce.
struct Tree {
    EntityRef message;
    // Plain pointers without references of their own; the parts live as long as the message tree
    // holds them.
    MIMEEntity* s1 = nullptr;
    MIMEEntity* s2 = nullptr;
    MIMEEntity* s3 = nullptr;
    // Owned by the tree and filled only when it is stream-fed; a test that deletes one itself has
    // to set its entry to null first.
    MIMEStream* streams[3] = {nullptr, nullptr, nullptr};

    explicit Tree(bool streamFed) {
        // Static, because the leaves go on using these bytes after the constructor has returned.
        static const std::string a = "leaf A", b = "leaf B\r\n";
        SetMultipartType(message.get(), "multipart/mixed", "outer");
        s1 = AddLeaf(message.get(), "base64", streamFed, kS1, &streams[0], &a);
        EntityRef inner;
        SetMultipartType(inner.get(), "multipart/related", "inner");
        s2 = AddLeaf(inner.get(), "quoted-printable", streamFed, kS2, &streams[1], &b);
        message->AddPart(inner.get());
        s3 = AddLeaf(message.get(), "7bit", streamFed, kS3, &streams[2], nullptr);
    }
    ~Tree() {
        // Runs before the message member is destroyed, so each stream gives back its reference
        // while the tree still stands. Null entries are skipped by delete.
        for (MIMEStream* s : streams) delete s;
    }
    // A copy would delete the same streams a second time.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

private:
    // Adds a text leaf (when before is given) and then the S part.
    static MIMEEntity* AddLeaf(MIMEEntity* parent, const char* encoding, bool streamFed, const std::string& body,
                               MIMEStream** stream, const std::string* before) {
        if (before != nullptr) {
            EntityRef leaf;
            leaf->SetHeader("Content-Type", "text/plain");
            leaf->AddPartFromBuffer(Bytes(*before), Length(*before));
            parent->AddPart(leaf.get());
        }
        EntityRef part;
        part->SetHeader("Content-Type", "text/plain");
        part->SetHeader("Content-Transfer-Encoding", encoding);
        if (streamFed) {
            *stream = new MIMEStream(part.get(), MIMEStream::kAddPart);
            // The stream is added while the part stands alone and empty, so it feeds this very
            // part and no conversion moves it.
            part->AddPartFromStream(*stream);
        } else {
            part->AddPartFromBuffer(Bytes(body), Length(body));
        }
        parent->AddPart(part.get());
        // The local reference ends here, but the pointer stays valid because AddPart gave the
        // parent a reference of its own.
        return part.get();
    }
};

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size is compared first, since the unsigned subtraction would wrap when the tail is
    // longer than the text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(StreamFedPartsTest, WriterStopsAtEachStreamFedPartAndResumesAfterItsLastPush) {
    Tree reference(false);
    const std::string expected = WrittenText(reference.message.get());
    // Any cut of the first part's pushes gives the same text.
    for (size_t cut = 0; cut <= kS1.size(); ++cut) {
        // Each cut needs a fresh tree, as its pushes run the message to its end. Cut 0 makes the
        // first push empty, and the last cut makes the closing push empty.
        Tree tree(true);
        RecordingStream out;
        // No encode waits for this part yet, so the push is dropped with result 0; if it were
        // kept, the body would appear twice in the final text.
        EXPECT_EQ(tree.streams[0]->Write(Bytes(kS1), Length(kS1), 1), 0u) << "before the writer got there";
        ASSERT_EQ(tree.message->EncodeToStream(&RecordWrite, &out), codes::kPending);
        EXPECT_TRUE(EndsWith(out.bytes, HeaderText(tree.s1))) << "stops after the part's header block";
        // The writer waits at the first S part, so a push to the second is dropped in the same way
        // and has to be repeated later.
        EXPECT_EQ(tree.streams[1]->Write(Bytes(kS2), Length(kS2), 1), 0u) << "a later part is not waiting yet";
        size_t before = out.bytes.size();
        ASSERT_EQ(tree.streams[0]->Write(Bytes(kS1), static_cast<uint32_t>(cut), 0), 0u);
        // The end flag closes the part and lets the writer run on. It writes the delimiter, the
        // inner multipart and leaf B, then stops at the next stream-fed part, hence kPending from
        // a push that itself went well.
        ASSERT_EQ(tree.streams[0]->Write(Bytes(kS1) + cut, static_cast<uint32_t>(kS1.size() - cut), 1),
                  codes::kPending);
        EXPECT_GT(out.bytes.size(), before);
        EXPECT_TRUE(EndsWith(out.bytes, HeaderText(tree.s2))) << "stops at the next stream-fed part";
        ASSERT_EQ(tree.streams[1]->Write(Bytes(kS2), Length(kS2), 1), codes::kPending);
        // No stream-fed part follows, so this push carries the writer through to the end of the
        // message and returns 0.
        ASSERT_EQ(tree.streams[2]->Write(Bytes(kS3), Length(kS3), 1), 0u);
        EXPECT_EQ(out.bytes, expected) << "cut " << cut;
        // Guards the calls to back() below, which need a non-empty list.
        ASSERT_FALSE(out.calls.empty());
        EXPECT_EQ(out.EndWrites(), 1u);
        EXPECT_EQ(out.calls.back().length, 0u);
        EXPECT_EQ(out.calls.back().end, 1u);
        // The message is complete: further pushes have nowhere to go.
        EXPECT_EQ(tree.streams[2]->Write(Bytes(kS3), Length(kS3), 1), 0u);
        EXPECT_EQ(out.bytes, expected);
    }
}

TEST(StreamFedPartsTest, Base64PushesOfOneAndTwoBytesMakeOneGroup) {
    EntityRef message;
    SetMultipartType(message.get(), "multipart/mixed", "X");
    EntityRef part;
    part->SetHeader("Content-Transfer-Encoding", "base64");
    auto* stream = new MIMEStream(part.get(), MIMEStream::kAddPart);
    part->AddPartFromStream(stream);
    message->AddPart(part.get());
    RecordingStream out;
    ASSERT_EQ(message->EncodeToStream(&RecordWrite, &out), codes::kPending);
    std::string head = out.bytes;
    // Base64 turns three bytes into four characters, so a single byte is held back until the next
    // push.
    ASSERT_EQ(stream->Write(Bytes("a"), 1, 0), 0u);
    EXPECT_EQ(out.bytes, head) << "one byte is not a group yet";
    ASSERT_EQ(stream->Write(Bytes("bc"), 2, 1), 0u);
    // The held "a" and the new "bc" form the group "abc", which is YWJj. Encoding each push by
    // itself would put padding in the middle.
    EXPECT_EQ(out.bytes, head + "YWJj\r\n--X--\r\n");
    delete stream;
}

TEST(StreamFedPartsTest, PartWhoseStreamWasReleasedIsWrittenWithoutContent) {
    EntityRef message;
    SetMultipartType(message.get(), "multipart/mixed", "X");
    message->AddPartFromBuffer(reinterpret_cast<const uint8_t*>("a"), 1);  // kept without a copy: a literal
    auto* stream = new MIMEStream(message.get(), MIMEStream::kAddPart);
    // The message already holds a buffer, so this add converts it: the buffer becomes part 0 and
    // the stream feeds part 1.
    ASSERT_TRUE(message->AddPartFromStream(stream));
    MIMEEntity* part = message->GetPart(1);
    part->SetHeader("Content-Type", "text/plain");
    delete stream;
    EXPECT_EQ(part->stream(), nullptr);
    // The kind outlives the stream. The writer has to look at stream() as well, or it would wait
    // for pushes that can't come.
    EXPECT_EQ(part->GetContentKind(), kContentStream);
    RecordingStream out;
    ASSERT_EQ(message->Write(&out), 0u);
    // Part 0 has no header fields, so an empty line follows its delimiter at once. Part 1 has its
    // header block and then directly the closing delimiter.
    EXPECT_EQ(out.bytes, HeaderText(message.get()) + "\r\n--X\r\n\r\na\r\n--X\r\n" + HeaderText(part) + "\r\n--X--\r\n");
}

TEST(StreamFedPartsTest, EncodeToFileKeepsTheFileUntilTheMessageIsComplete) {
    ScratchFolder folder;
    Tree reference(false);
    const std::string expected = WrittenText(reference.message.get());
    Tree tree(true);
    std::string path = (folder.path() / "message.eml").string();
    ASSERT_EQ(tree.message->EncodeToFile(path.c_str()), codes::kPending);
    ASSERT_EQ(tree.streams[0]->Write(Bytes(kS1), Length(kS1), 1), codes::kPending);
    ASSERT_EQ(tree.streams[1]->Write(Bytes(kS2), Length(kS2), 1), codes::kPending);
    ASSERT_EQ(tree.streams[2]->Write(Bytes(kS3), Length(kS3), 1), 0u);
    // Read only after the last push, since until then the file ends at the part the writer waits
    // for.
    EXPECT_EQ(ReadFile(path), expected);

    // A later encode replaces an unfinished one; the old file gets nothing more.
    Tree again(true);
    std::string first = (folder.path() / "first.eml").string();
    std::string second = (folder.path() / "second.eml").string();
    ASSERT_EQ(again.message->EncodeToFile(first.c_str()), codes::kPending);
    // The parts now wait for the second encode, so the three pushes below go to second.eml alone.
    ASSERT_EQ(again.message->EncodeToFile(second.c_str()), codes::kPending);
    ASSERT_EQ(again.streams[0]->Write(Bytes(kS1), Length(kS1), 1), codes::kPending);
    ASSERT_EQ(again.streams[1]->Write(Bytes(kS2), Length(kS2), 1), codes::kPending);
    ASSERT_EQ(again.streams[2]->Write(Bytes(kS3), Length(kS3), 1), 0u);
    EXPECT_EQ(ReadFile(second), expected);
    // The first file keeps what was written before the replacement: everything up to the header
    // block of the first S part.
    EXPECT_TRUE(EndsWith(ReadFile(first), HeaderText(again.s1)));
}

TEST(StreamFedPartsTest, EncodeToFileWritesTheSameTextAsTheWriter) {
    ScratchFolder folder;
    std::string big(300000, '\0');
    // The values repeat only every 251 bytes, so a block that was lost, doubled or swapped in the
    // output would very likely break the pattern.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
    EntityRef message;
    message->AddPartFromBuffer(Bytes(big), Length(big));
    message->AddPartFromBuffer(Bytes(kS3), Length(kS3));
    // Set after the second add, when the big buffer has moved into part 0; a header set on the
    // message before that would have stayed with the message.
    message->GetPart(0)->SetHeader("Content-Transfer-Encoding", "base64");
    const std::string expected = WrittenText(message.get());
    std::string path = (folder.path() / "message.eml").string();
    ASSERT_EQ(message->EncodeToFile(path.c_str()), 0u);
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(StreamFedPartsTest, EncodeToFileReportsAnOutputThatCannotBeCreated) {
    ScratchFolder folder;
    EntityRef message;
    // Two folders on the way don't exist, and EncodeToFile doesn't create them.
    std::string path = (folder.path() / "no" / "such" / "folder.eml").string();
    EXPECT_EQ(message->EncodeToFile(path.c_str()), codes::kOpenFailed);
    EXPECT_EQ(message->EncodeToFile(nullptr), codes::kOpenFailed);
}

TEST(StreamFedPartsTest, SecondEncodeToStreamReplacesThePendingOne) {
    Tree reference(false);
    const std::string expected = WrittenText(reference.message.get());
    Tree tree(true);
    RecordingStream first, second;
    ASSERT_EQ(tree.message->EncodeToStream(&RecordWrite, &first), codes::kPending);
    std::string firstText = first.bytes;
    ASSERT_EQ(tree.message->EncodeToStream(&RecordWrite, &second), codes::kPending);
    ASSERT_EQ(tree.streams[0]->Write(Bytes(kS1), Length(kS1), 1), codes::kPending);
    ASSERT_EQ(tree.streams[1]->Write(Bytes(kS2), Length(kS2), 1), codes::kPending);
    ASSERT_EQ(tree.streams[2]->Write(Bytes(kS3), Length(kS3), 1), 0u);
    // The replaced output gets nothing more, not even an end write.
    EXPECT_EQ(first.bytes, firstText);
    EXPECT_EQ(second.bytes, expected);
}

TEST(StreamFedPartsTest, ReleasingTheMessageWhilePendingLeavesPushesHarmless) {
    auto* tree = new Tree(true);
    RecordingStream out;
    ASSERT_EQ(tree->message->EncodeToStream(&RecordWrite, &out), codes::kPending);
    MIMEStream* stream = tree->streams[0];
    // Taken out of the tree so that its destructor leaves this stream alive for the push below.
    tree->streams[0] = nullptr;
    delete tree;  // the message and its callback sink go; the stream keeps its part
    std::string before = out.bytes;
    // The part survives through the stream's reference, but no encode waits for it any longer. The
    // push must not reach the sink that went with the message.
    EXPECT_EQ(stream->Write(Bytes(kS1), Length(kS1), 1), 0u);
    EXPECT_EQ(out.bytes, before);
    delete stream;
}

TEST(StreamFedPartsTest, StreamFedMessageEndsWithTheEmptyEndWrite) {
    EntityRef message;
    message->SetHeader("Content-Type", "text/plain");
    auto* stream = new MIMEStream(message.get(), MIMEStream::kAddPart);
    ASSERT_TRUE(message->AddPartFromStream(stream));
    RecordingStream out;
    ASSERT_EQ(message->EncodeToStream(&RecordWrite, &out), codes::kPending);
    ASSERT_EQ(stream->Write(Bytes("body"), 4, 1), 0u);
    // A message that is itself stream-fed is no multipart, so no delimiter follows the body.
    EXPECT_EQ(out.bytes, HeaderText(message.get()) + "body");
    EXPECT_EQ(out.EndWrites(), 1u);
    // The end comes in a write of its own after the pushed bytes, not as a flag on the write of
    // "body".
    EXPECT_EQ(out.calls.back().length, 0u);
    delete stream;
}

TEST(StreamFedPartsTest, ReleasingAnotherMessageThatHeldThePartKeepsThePendingEncode) {
    Tree reference(false);
    const std::string expected = WrittenText(reference.message.get());
    Tree tree(true);
    auto* other = new MIMEEntity();
    // The part now has two parents, so two encodes can stop at it.
    other->AddPart(tree.s1);
    RecordingStream otherOut, out;
    ASSERT_EQ(other->EncodeToStream(&RecordWrite, &otherOut), codes::kPending);
    // Started second, so it takes the part over from the other message's encode. The order
    // matters: the release below must not clear a wait that now belongs to this encode.
    ASSERT_EQ(tree.message->EncodeToStream(&RecordWrite, &out), codes::kPending);
    other->Release();  // its sink goes; the part now waits for the tree's encode
    ASSERT_EQ(tree.streams[0]->Write(Bytes(kS1), Length(kS1), 1), codes::kPending);
    ASSERT_EQ(tree.streams[1]->Write(Bytes(kS2), Length(kS2), 1), codes::kPending);
    ASSERT_EQ(tree.streams[2]->Write(Bytes(kS3), Length(kS3), 1), 0u);
    EXPECT_EQ(out.bytes, expected);
}

TEST(StreamFedPartsTest, ErrorOfTheOutputDuringAPushIsReturned) {
    Tree tree(true);
    RecordingStream out;
    ASSERT_EQ(tree.message->EncodeToStream(&RecordWrite, &out), codes::kPending);
    // Set only after the encode has stopped, so that the headers get through and the failure falls
    // into the push.
    out.failWith = 77;
    // The output's own code comes back unchanged in place of kPending.
    EXPECT_EQ(tree.streams[0]->Write(Bytes(kS1), Length(kS1), 1), 77u);
}

TEST(StreamFedPartsTest, EncodeToBufferWritesOnceAndCopiesOutAfterwards) {
    Tree reference(false);
    const std::string expected = WrittenText(reference.message.get());
    uint32_t length = 0;
    // This first call writes the message and keeps the text; a null buffer asks only for its
    // length.
    ASSERT_EQ(reference.message->EncodeToBuffer(nullptr, &length), 0u);
    ASSERT_EQ(length, expected.size());
    std::string copy(length, '\0');
    ASSERT_EQ(reference.message->EncodeToBuffer(reinterpret_cast<uint8_t*>(copy.data()), &length), 0u);
    EXPECT_EQ(copy, expected);
    reference.message->SetHeader("Subject", "changed after the first encode");
    std::string again(length, '\0');
    ASSERT_EQ(reference.message->EncodeToBuffer(reinterpret_cast<uint8_t*>(again.data()), &length), 0u);
    // The new Subject is missing because later calls copy the kept text and don't write the
    // message again.
    EXPECT_EQ(again, expected);
    std::string shortCopy(expected.size() - 1, '\0');
    uint32_t shortLength = static_cast<uint32_t>(shortCopy.size());
    // One byte short: the call fills the room it has, leaves the length at that size and reports
    // kMoreData for the rest.
    EXPECT_EQ(reference.message->EncodeToBuffer(reinterpret_cast<uint8_t*>(shortCopy.data()), &shortLength),
              codes::kMoreData);
    EXPECT_EQ(shortLength, shortCopy.size());
    EXPECT_EQ(shortCopy, expected.substr(0, expected.size() - 1));

    // With stream-fed parts the pushes complete the kept text.
    Tree tree(true);
    ASSERT_EQ(tree.message->EncodeToBuffer(nullptr, &length), codes::kPending);
    ASSERT_EQ(tree.streams[0]->Write(Bytes(kS1), Length(kS1), 1), codes::kPending);
    ASSERT_EQ(tree.streams[1]->Write(Bytes(kS2), Length(kS2), 1), codes::kPending);
    ASSERT_EQ(tree.streams[2]->Write(Bytes(kS3), Length(kS3), 1), 0u);
    // Cleared so that the length tested below can only come from the next call.
    length = 0;
    ASSERT_EQ(tree.message->EncodeToBuffer(nullptr, &length), 0u);
    std::string pushed(length, '\0');
    ASSERT_EQ(tree.message->EncodeToBuffer(reinterpret_cast<uint8_t*>(pushed.data()), &length), 0u);
    EXPECT_EQ(pushed, expected);
}

TEST(StreamFedPartsTest, EncodingAPartOnItsOwnEndsAtThatPart) {
    Tree reference(false);
    Tree tree(true);
    // The parts of the outer message are A, S1, M2 and S3, so index 2 is the inner multipart.
    MIMEEntity* inner = tree.message->GetPart(2);
    ASSERT_TRUE(inner->IsMultipart());
    RecordingStream out;
    ASSERT_EQ(inner->EncodeToStream(&RecordWrite, &out), codes::kPending);
    // Returns 0, not kPending, because S2 is the last part of the inner multipart. S3 belongs to
    // the outer message, which this encode doesn't cover.
    ASSERT_EQ(tree.streams[1]->Write(Bytes(kS2), Length(kS2), 1), 0u);
    EXPECT_EQ(out.bytes, WrittenText(reference.message->GetPart(2)));
    EXPECT_EQ(out.EndWrites(), 1u);
}

}  // namespace
}  // namespace qvmime
