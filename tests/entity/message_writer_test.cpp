/*
 * Drives the entity writer end to end and compares the bytes that reach an output with text put
 * together by hand. Most tests build a small tree of entities, write it into memory, and expect
 * header block, delimiter lines and bodies in exact order. Writing can also pause: at a stream-fed
 * part it returns kPending, and later pushes into that part's MIMEStream carry on with the rest,
 * so the output and the tree have to outlive the pushes. The last part cuts the output off at each
 * byte position in turn and requires the buffered and unbuffered paths to agree on result codes
 * and bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

#include "entity/message_writer.h"
#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "base/result_codes.h"
#include "entity_test_support.h"
#include "headers/mime_field.h"

namespace qvmime {
namespace {

using testing_support::Bytes;
using testing_support::EntityRef;
using testing_support::HeaderText;
using testing_support::Length;
using testing_support::RecordingStream;
using testing_support::ScratchFolder;
using testing_support::SetMultipartType;
using testing_support::WrittenText;

// One body lacks a final line end and the other has one, so the tests show that the CRLF before a
// delimiter is added in both cases and never merged with the body's own.
const std::string kA = "A body";
const std::string kB = "B body\r\n";

// Returns a raw pointer from new; each caller hands it straight to an EntityRef, which takes over
// the release.
MIMEEntity* TextLeaf(const std::string& body) {
    auto* leaf = new MIMEEntity();
    leaf->SetHeader("Content-Type", "text/plain");
    leaf->AddPartFromBuffer(Bytes(body), Length(body));
    return leaf;
}

TEST(MessageWriterTest, WritesChildrenBetweenDelimiterLines) {
    EntityRef message, a(TextLeaf(kA)), b(TextLeaf(kB));
    SetMultipartType(message.get(), "multipart/mixed", "X");
    message->AddPart(a.get());
    message->AddPart(b.get());
    std::string expected = HeaderText(message.get()) + "\r\n--X\r\n" + WrittenText(a.get()) + "\r\n--X\r\n" +
                           WrittenText(b.get()) + "\r\n--X--\r\n";
    EXPECT_EQ(WrittenText(message.get()), expected);
    // Checks the leaf by itself, because the expected text above is built from WrittenText of the
    // children and would not reveal a fault in them.
    EXPECT_EQ(WrittenText(a.get()), HeaderText(a.get()) + kA);
}

TEST(MessageWriterTest, WritesAnEmptyMultipartAsItsClosingDelimiterAlone) {
    EntityRef message;
    SetMultipartType(message.get(), "multipart/mixed", "X");
    // Without any AddPart call the entity has to be turned into a multipart directly; setting the
    // type alone is not relied on here.
    MIMEEntityAccess::MakeMultipart(message.get());
    const std::string text = WrittenText(message.get());
    EXPECT_EQ(text, HeaderText(message.get()) + "\r\n--X--\r\n");
    EntityRef parsed;
    ASSERT_EQ(parsed->DecodeFromBuffer(Bytes(text), Length(text)), 0u);
    EXPECT_TRUE(parsed->IsMultipart());
    EXPECT_EQ(parsed->GetPartCount(), 0u) << "no phantom part";
}

TEST(MessageWriterTest, PartWithoutHeaderFieldsStartsWithTheEmptyLine) {
    EntityRef message;
    SetMultipartType(message.get(), "multipart/mixed", "X");
    message->AddPartFromBuffer(Bytes(kA), Length(kA));
    message->AddPartFromBuffer(Bytes(kB), Length(kB));
    // A headerless child still needs the empty line after its delimiter, or a reader would take
    // the body for header fields. A headerless entity written on its own gets no such line.
    EXPECT_EQ(WrittenText(message.get()),
              HeaderText(message.get()) + "\r\n--X\r\n\r\n" + kA + "\r\n--X\r\n\r\n" + kB + "\r\n--X--\r\n");
}

TEST(MessageWriterTest, MultipartWithoutContentTypeGetsTheDefaultAndOneGeneratedBoundary) {
    EntityRef message;
    // One AddPartFromBuffer leaves a leaf with content, as in TextLeaf; the second call makes a
    // multipart whose two parts are the buffers.
    message->AddPartFromBuffer(Bytes(kA), Length(kA));
    message->AddPartFromBuffer(Bytes(kB), Length(kB));
    // The write itself puts the missing field and boundary into the entity, so the header is
    // looked up only afterwards.
    std::string first = WrittenText(message.get());
    HeapString value, boundary;
    ASSERT_TRUE(message->GetHeader("Content-Type", value));
    EXPECT_STREQ(value.text(), "multipart/mixed");
    ASSERT_TRUE(message->FindField("Content-Type")->GetParameter("boundary", boundary));
    // A match looks like --=_NextPart_QV_123456789.7. The boundary's own two dashes come on top of
    // those of the delimiter, so such a line starts with four.
    EXPECT_TRUE(std::regex_match(boundary.text(), std::regex(R"(--=_NextPart_QV_\d{9}\.\d+)"))) << boundary.text();
    EXPECT_NE(first.find(std::string("\r\n--") + boundary.text() + "--\r\n"), std::string::npos);
    EXPECT_EQ(WrittenText(message.get()), first);  // the same boundary again
    EXPECT_EQ(message->GetHeaderCount(), 1u);
}

TEST(MessageWriterTest, KeepsAGivenBoundaryAndANonMultipartType) {
    struct Case {
        const char* type;
        const char* boundary;  // null: none given
    };
    // The second case shows that a type which is not multipart stays as given, yet still gains a
    // generated boundary, since two parts cannot be separated without one.
    const Case cases[] = {{"multipart/alternative", "given"}, {"text/plain", nullptr}};
    for (const Case& c : cases) {
        EntityRef message;
        message->SetHeader("Content-Type", c.type);
        if (c.boundary != nullptr) message->FindField("Content-Type")->SetParameter("boundary", c.boundary, nullptr, nullptr);
        message->AddPartFromBuffer(Bytes(kA), Length(kA));
        message->AddPartFromBuffer(Bytes(kB), Length(kB));
        std::string text = WrittenText(message.get());
        HeapString value, boundary;
        message->GetHeader("Content-Type", value);
        EXPECT_STREQ(value.text(), c.type);
        ASSERT_TRUE(message->FindField("Content-Type")->GetParameter("boundary", boundary)) << c.type;
        if (c.boundary != nullptr) EXPECT_STREQ(boundary.text(), c.boundary);
        EXPECT_NE(text.find(std::string("\r\n--") + boundary.text() + "\r\n"), std::string::npos) << c.type;
    }
}

TEST(MessageWriterTest, GeneratedBoundariesDifferBetweenEntities) {
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        EntityRef message;
        message->AddPartFromBuffer(Bytes(kA), Length(kA));
        message->AddPartFromBuffer(Bytes(kB), Length(kB));
        WrittenText(message.get());
        HeapString boundary;
        message->FindField("Content-Type")->GetParameter("boundary", boundary);
        // Compares only the tail from the dot: for --=_NextPart_QV_123456789.42 that is .42. Whole
        // strings could differ by their nine digits alone and hide a repeated number.
        std::string text = boundary.text();
        // The number after the time is what must differ.
        EXPECT_TRUE(seen.insert(text.substr(text.find('.'))).second) << text;
    }
}

TEST(MessageWriterTest, LeafContentGoesThroughItsTransferEncoding) {
    struct Case {
        const char* encoding;  // null: no Content-Transfer-Encoding field
        std::string content;
        std::string body;
    };
    // Three bytes fill one base64 group, abc to YWJj, while two need a pad, ab to YWI=. That pad
    // can only be written once the encoder knows the body has ended, although the output itself is
    // not told. Mixed case shows that encoding names match regardless of case, and the explicit
    // length 2 keeps the zero byte in the binary case.
    const Case cases[] = {
        {"BASE64", "abc", "YWJj"},
        {"base64", "ab", "YWI="},
        {"Quoted-Printable", "a=b", "a=3Db"},
        {"7bit", "abc", "abc"},
        {"binary", std::string("\0\xff", 2), std::string("\0\xff", 2)},
        {nullptr, "as is\r\n", "as is\r\n"},
    };
    for (const Case& c : cases) {
        EntityRef leaf;
        leaf->SetHeader("Content-Type", "application/octet-stream");
        if (c.encoding != nullptr) leaf->SetHeader("Content-Transfer-Encoding", c.encoding);
        leaf->AddPartFromBuffer(Bytes(c.content), Length(c.content));
        RecordingStream out;
        ASSERT_EQ(leaf->Write(&out), 0u) << c.encoding;
        EXPECT_EQ(out.bytes, HeaderText(leaf.get()) + c.body) << (c.encoding ? c.encoding : "none");
        EXPECT_EQ(out.EndWrites(), 0u) << "the output never sees the end of a body";
    }
}

TEST(MessageWriterTest, FileContentIsReadInPiecesOf4096) {
    ScratchFolder folder;
    std::string content(10000, '\0');
    // The alphabet does not divide a piece evenly: 4096 leaves 14 over 26, so the second piece
    // starts with o. A repeated or swapped piece would therefore change the text.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    std::string path = folder.WriteFile("content.txt", content);
    EntityRef leaf;
    leaf->AddPartFromFile(path.c_str());
    RecordingStream out;
    ASSERT_EQ(leaf->Write(&out), 0u);
    EXPECT_EQ(out.bytes, content);
    // The leaf has no header fields, so all recorded writes are content: 4096 + 4096 + 1808 =
    // 10000.
    ASSERT_EQ(out.calls.size(), 3u);
    EXPECT_EQ(out.calls[0].length, 4096u);
    EXPECT_EQ(out.calls[1].length, 4096u);
    EXPECT_EQ(out.calls[2].length, 1808u);
    EXPECT_EQ(out.EndWrites(), 0u);

    // Through a stage the last piece ends the encoding: the text is complete.
    EntityRef encoded, sameFromBuffer;
    // 4096 leaves 1 over 3, so a base64 group spans the border between pieces. The encoder must
    // carry the odd byte over instead of padding in the middle.
    for (MIMEEntity* e : {encoded.get(), sameFromBuffer.get()}) e->SetHeader("Content-Transfer-Encoding", "base64");
    encoded->AddPartFromFile(path.c_str());
    sameFromBuffer->AddPartFromBuffer(Bytes(content), Length(content));
    EXPECT_EQ(WrittenText(encoded.get()), WrittenText(sameFromBuffer.get()));
}

TEST(MessageWriterTest, LeafWithoutContentWritesItsHeaderBlockOnly) {
    EntityRef leaf;
    leaf->SetHeader("Content-Type", "text/plain");
    leaf->SetHeader("Content-Transfer-Encoding", "base64");
    EXPECT_EQ(WrittenText(leaf.get()), HeaderText(leaf.get()));
    EntityRef bare;
    EXPECT_EQ(WrittenText(bare.get()), "");
}

TEST(MessageWriterTest, ReportsContentAndOutputFailures) {
    ScratchFolder folder;
    std::string missing = (folder.path() / "missing.bin").string();
    EntityRef noFile;
    noFile->AddPartFromFile(missing.c_str());
    RecordingStream out;
    EXPECT_EQ(noFile->Write(&out), codes::kFileNotFound);

    struct Case {
        const char* name;
        bool withHeader;
        uint32_t expected;
    };
    // The stream fails with 5 both times. A failure in the header block is reported as
    // kWriteHeaders, while one in the content passes the stream's own code through; leaving out
    // the header makes content the first thing written.
    const Case cases[] = {{"header block", true, codes::kWriteHeaders}, {"content", false, 5u}};
    for (const Case& c : cases) {
        EntityRef leaf;
        if (c.withHeader) leaf->SetHeader("Content-Type", "text/plain");
        leaf->AddPartFromBuffer(Bytes(kA), Length(kA));
        RecordingStream failing;
        failing.failWith = 5;
        EXPECT_EQ(leaf->Write(&failing), c.expected) << c.name;
    }
    // A failing child stops the multipart with the child's code.
    EntityRef message;
    message->AddPartFromBuffer(Bytes(kA), Length(kA));
    message->AddPartFromFile(missing.c_str());
    std::string text;
    RecordingStream partial;
    EXPECT_EQ(message->Write(&partial), codes::kFileNotFound);
    // Opening delimiter lines end in the digits of the generated boundary, so two dashes before a
    // line end could only come from the closing one.
    EXPECT_EQ(partial.bytes.find("--\r\n"), std::string::npos) << "no closing delimiter";
}

TEST(MessageWriterTest, StreamFedSecondOfThreeStopsAfterItsHeadersAndTheRestFollows) {
    EntityRef owner, first(TextLeaf(kA)), third(TextLeaf(kB)), second;
    SetMultipartType(owner.get(), "multipart/mixed", "X");
    second->SetHeader("Content-Type", "text/plain");
    auto* stream = new MIMEStream(second.get(), MIMEStream::kAddPart);
    second->AddPartFromStream(stream);
    owner->AddPart(first.get());
    owner->AddPart(second.get());
    owner->AddPart(third.get());
    RecordingStream out;
    ASSERT_EQ(owner->Write(&out), codes::kPending);
    EXPECT_EQ(out.bytes, HeaderText(owner.get()) + "\r\n--X\r\n" + WrittenText(first.get()) + "\r\n--X\r\n" +
                             HeaderText(second.get()));
    // Drops what came before the pause, so that the next comparison sees only what the push
    // caused: the body, then the third part and the closing delimiter, all from within the one
    // call.
    out.bytes.clear();
    ASSERT_EQ(stream->Write(Bytes("pushed"), 6, 1), 0u);
    EXPECT_EQ(out.bytes, "pushed\r\n--X\r\n" + WrittenText(third.get()) + "\r\n--X--\r\n");
    EXPECT_EQ(out.EndWrites(), 1u);
    // The stream belongs to the test, not to the entity it feeds, and goes while that entity is
    // still alive.
    delete stream;
}

// A disk that fills up after limit bytes: the write that reaches past it
// keeps what fits and fails as a full disk does.
class FillingDisk : public MIMELibOutputStream {
public:
    explicit FillingDisk(size_t limit) : limit_(limit) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t /*end*/) override {
        // The held size never passes limit_, so the subtraction below cannot wrap. With limit 10
        // and 8 bytes held, a write of 5 keeps 2 and returns 112. A limit of SIZE_MAX never fails
        // in practice.
        if (bytes.size() + length <= limit_) {
            bytes.append(reinterpret_cast<const char*>(data), length);
            return 0;
        }
        bytes.append(reinterpret_cast<const char*>(data), limit_ - bytes.size());
        ++failures;
        return kDiskFull;
    }
    static constexpr uint32_t kDiskFull = 112;
    std::string bytes;
    uint32_t failures = 0;

private:
    size_t limit_;
};

// msg [ base64 leaf, M [ text leaf ], stream-fed quoted-printable leaf, text leaf ]
struct FaultTree {
    EntityRef message;
    MIMEStream* stream = nullptr;
    FaultTree() {
        // The 3000 bytes become 4000 base64 characters before line breaks, which gives the cut-off
        // positions a long encoded body to fall into.
        static const std::string binary(3000, '\x01'), text = "plain text\r\n";
        SetMultipartType(message.get(), "multipart/mixed", "outer");
        EntityRef encoded(TextLeaf(binary));
        encoded->SetHeader("Content-Transfer-Encoding", "base64");
        message->AddPart(encoded.get());
        EntityRef inner, innerLeaf(TextLeaf(text));
        SetMultipartType(inner.get(), "multipart/alternative", "inner");
        inner->AddPart(innerLeaf.get());
        message->AddPart(inner.get());
        EntityRef pushed;
        pushed->SetHeader("Content-Transfer-Encoding", "quoted-printable");
        stream = new MIMEStream(pushed.get(), MIMEStream::kAddPart);
        pushed->AddPartFromStream(stream);
        message->AddPart(pushed.get());
        EntityRef last(TextLeaf(text));
        message->AddPart(last.get());
    }
    // Runs before the members are destroyed, so the stream is gone before message releases the
    // tree. A copy would delete the same stream twice, hence no copying.
    ~FaultTree() { delete stream; }
    FaultTree(const FaultTree&) = delete;
    FaultTree& operator=(const FaultTree&) = delete;
};

struct FaultOutcome {
    // Holds kPending when writing got as far as the stream-fed part, otherwise the code of the
    // failure before it; push then stays 0 because nothing was pushed.
    uint32_t start;
    uint32_t push;
    std::string bytes;
};

// Encodes the tree into a disk that fills after limit bytes, unbuffered or
// through the buffer of an encode to a file, pushing the stream-fed part.
FaultOutcome EncodeIntoFillingDisk(size_t limit, bool buffered) {
    // Contains an equals sign and a line break for the quoted-printable stage, and is split after
    // "pushe" so that the encoding has to continue across two pushes.
    static const std::string pushedBody = "pushed = body\r\nsecond line";
    // Declared ahead of the writer, which works on a raw pointer to the message, so the tree is
    // destroyed after it.
    FaultTree tree;
    FaultOutcome outcome{};
    auto pushAll = [&] {
        // The second piece, which carries the end flag, is sent only if the first succeeded, so
        // push keeps the code of the first failure.
        outcome.push = tree.stream->Write(Bytes(pushedBody), 5, 0);
        if (outcome.push == 0) {
            outcome.push = tree.stream->Write(Bytes(pushedBody) + 5, Length(pushedBody) - 5, 1);
        }
    };
    if (buffered) {
        auto* disk = new FillingDisk(limit);
        MessageWriter writer(tree.message.get(), OwnedOutputStream(disk), true);
        outcome.start = writer.Start();
        if (outcome.start == codes::kPending) pushAll();
        // Nothing reaches the disk after the failure, not even at the close.
        const uint32_t failures = disk->failures;
        static_cast<void>(writer.Close());
        EXPECT_LE(disk->failures, 1u);
        EXPECT_EQ(disk->failures, failures);
        // The disk was handed over to the writer's output, so its bytes are copied while the
        // writer still exists.
        outcome.bytes = disk->bytes;
    } else {
        FillingDisk disk(limit);
        outcome.start = tree.message->Write(&disk);
        if (outcome.start == codes::kPending) pushAll();
        outcome.bytes = disk.bytes;
    }
    return outcome;
}

TEST(MessageWriterTest, BufferedFileOutputFailsWithTheCodeOfTheUnbufferedWriteAtEveryByte) {
    const FaultOutcome whole = EncodeIntoFillingDisk(SIZE_MAX, false);
    ASSERT_EQ(whole.start, codes::kPending);
    ASSERT_EQ(whole.push, 0u);
    const FaultOutcome wholeBuffered = EncodeIntoFillingDisk(SIZE_MAX, true);
    EXPECT_EQ(wholeBuffered.bytes, whole.bytes);
    std::set<uint32_t> seen;
    // Stops one short of the full size, since a disk of exactly that size would hold everything
    // and not fail.
    for (size_t limit = 0; limit < whole.bytes.size(); ++limit) {
        const FaultOutcome direct = EncodeIntoFillingDisk(limit, false);
        const FaultOutcome buffered = EncodeIntoFillingDisk(limit, true);
        // Equal codes at each limit mean the buffer cannot hide a failure: bytes due before the
        // pause must have reached the disk by the time Start returns, and the rest by the end of
        // the last push, not first at Close.
        ASSERT_EQ(buffered.start, direct.start) << limit;
        ASSERT_EQ(buffered.push, direct.push) << limit;
        // Picks the result that ended the run, the push after a pause or else the start, and
        // rejects a cut-off message reported as success.
        ASSERT_NE(direct.start == codes::kPending ? direct.push : direct.start, 0u) << limit;
        ASSERT_EQ(buffered.bytes, whole.bytes.substr(0, limit)) << limit;
        seen.insert(direct.start);
        seen.insert(direct.push);
    }
    // Failures in header blocks, in bodies and during the pushes all occurred.
    EXPECT_TRUE(seen.count(codes::kWriteHeaders));
    EXPECT_TRUE(seen.count(FillingDisk::kDiskFull));
}

}  // namespace
}  // namespace qvmime
