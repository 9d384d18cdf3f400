/*
 * Checks how an entity takes on content and parts, and how it decodes a message from a file or a
 * buffer. The first content stays in the entity itself; a second one, or a part added after
 * content, turns the entity into a multipart whose part 0 takes over the earlier content.
 * Reference counts are compared along the way, because parents and streams each hold a reference
 * on a part. Several decoding tests register callbacks that record body pieces, so that the cuts
 * of the input and the stop after an error can be seen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "base/result_codes.h"
#include "entity_test_support.h"

namespace qvmime {
namespace {

using testing_support::EntityRef;
using testing_support::ScratchFolder;

const uint8_t kFirst[] = {'f', 'i', 'r', 's', 't'};

TEST(PartContentsTest, FirstContentIsKeptWithoutConversion) {
    struct Case {
        const char* name;
        void (*add)(MIMEEntity*);
        uint32_t kind;
    };
    const Case cases[] = {
        {"file", [](MIMEEntity* e) { e->AddPartFromFile("/a/file"); }, kContentFile},
        {"buffer", [](MIMEEntity* e) { e->AddPartFromBuffer(kFirst, 5); }, kContentBuffer},
        {"stream", [](MIMEEntity* e) { e->AddPartFromStream(new MIMEStream(e, MIMEStream::kAddPart)); },
         kContentStream},
    };
    for (const Case& c : cases) {
        EntityRef entity;
        c.add(entity.get());
        EXPECT_EQ(entity->GetContentKind(), c.kind) << c.name;
        EXPECT_EQ(entity->GetPartCount(), 1u) << c.name;
        // Only the stream case has something to free here; for a null stream() the delete does
        // nothing.
        delete entity->stream();
    }
}

TEST(PartContentsTest, SecondContentMovesTheFirstIntoAPartWithoutHeaders) {
    EntityRef message;
    message->SetHeader("Subject", "stays with the message");
    ASSERT_TRUE(message->AddPartFromBuffer(kFirst, 5));
    ASSERT_TRUE(message->AddPartFromFile("/a/second"));
    ASSERT_TRUE(message->IsMultipart());
    ASSERT_EQ(message->GetPartCount(), 2u);
    EXPECT_EQ(message->GetHeaderCount(), 1u);
    uint32_t length = 0;
    // Once converted, the message has no content of its own, so even the query for a length fails.
    EXPECT_FALSE(message->GetContentToBuffer(nullptr, &length));

    MIMEEntity* first = message->GetPart(0);
    EXPECT_EQ(first->GetContentKind(), kContentBuffer);
    EXPECT_EQ(first->GetHeaderCount(), 0u);
    uint8_t out[5] = {};
    // The length goes in as the room in out and comes back as the number of bytes.
    length = 5;
    ASSERT_TRUE(first->GetContentToBuffer(out, &length));
    EXPECT_EQ(std::memcmp(out, kFirst, 5), 0);

    MIMEEntity* second = message->GetPart(1);
    char path[260];
    ASSERT_TRUE(second->GetContentFileName(path));
    EXPECT_STREQ(path, "/a/second");
    // Parts made for added content use the message's folder and never delete it.
    EXPECT_FALSE(second->temporaryFolder().IsOwned());
    EXPECT_EQ(testing_support::ToPathText(second->temporaryFolder().path()),
              testing_support::ToPathText(message->temporaryFolder().path()));

    ASSERT_TRUE(message->AddPartFromBuffer(kFirst, 2));
    ASSERT_EQ(message->GetPartCount(), 3u);
    EXPECT_EQ(message->GetPart(0), first);  // no second conversion
    // With a null buffer the call only reports the length, here the 2 bytes of the third part.
    length = 0;
    ASSERT_TRUE(message->GetPart(2)->GetContentToBuffer(nullptr, &length));
    EXPECT_EQ(length, 2u);
}

TEST(PartContentsTest, EachAddedStreamFeedsThePartThatHoldsIt) {
    EntityRef message;
    auto* first = new MIMEStream(message.get(), MIMEStream::kAddPart);
    ASSERT_TRUE(message->AddPartFromStream(first));
    auto* second = new MIMEStream(message.get(), MIMEStream::kAddPart);
    // This add makes the message a multipart: the first stream moves with its content into part 0,
    // and its entity() changes from the message to that part.
    ASSERT_TRUE(message->AddPartFromStream(second));
    ASSERT_EQ(message->GetPartCount(), 2u);
    EXPECT_EQ(first->entity(), message->GetPart(0));
    EXPECT_EQ(second->entity(), message->GetPart(1));
    EXPECT_EQ(message->GetPart(0)->stream(), first);
    EXPECT_EQ(message->GetPart(1)->stream(), second);
    EXPECT_EQ(message->stream(), nullptr);
    // The streams gave back their references on the message when they moved.
    EXPECT_EQ(message->refCount(), 1u);
    // One reference belongs to the message as parent and one to the stream; deleting the stream
    // below takes the count from 2 to 1 and clears the part's stream().
    EXPECT_EQ(message->GetPart(0)->refCount(), 2u);
    delete first;
    EXPECT_EQ(message->GetPart(0)->stream(), nullptr);
    EXPECT_EQ(message->GetPart(0)->refCount(), 1u);
    delete second;
}

TEST(PartContentsTest, AddPartTwiceKeepsOnePartAndOneReference) {
    EntityRef message, part;
    ASSERT_TRUE(message->AddPart(part.get()));
    ASSERT_TRUE(message->AddPart(part.get()));
    EXPECT_EQ(message->GetPartCount(), 1u);
    EXPECT_EQ(message->bodyParts().count(), 1u);
    // One reference is held by the test's EntityRef and one by the message. A second add that
    // counted again would make it 3, and the part would outlive both.
    EXPECT_EQ(part->refCount(), 2u);
    EXPECT_FALSE(message->AddPart(nullptr));
}

TEST(PartContentsTest, AddPartAfterContentConvertsFirst) {
    EntityRef message, part;
    message->AddPartFromBuffer(kFirst, 5);
    ASSERT_TRUE(message->AddPart(part.get()));
    ASSERT_EQ(message->GetPartCount(), 2u);
    EXPECT_EQ(message->GetPart(0)->GetContentKind(), kContentBuffer);
    EXPECT_EQ(message->GetPart(1), part.get());
}

TEST(PartContentsTest, AddPartRefusesToMakeACycleAndChangesNothing) {
    EntityRef root, middle, leaf;
    leaf->AddPartFromBuffer(kFirst, 5);
    middle->AddPart(leaf.get());
    root->AddPart(middle.get());
    struct Case {
        const char* name;
        MIMEEntity* entity;
        MIMEEntity* part;
    };
    const Case cases[] = {
        {"itself", root.get(), root.get()},
        {"into its part", middle.get(), root.get()},
        {"into its grandchild", leaf.get(), root.get()},
        {"a leaf into itself", leaf.get(), leaf.get()},
    };
    for (const Case& c : cases) {
        uint32_t kind = c.entity->GetContentKind();
        uint32_t parts = c.entity->GetPartCount();
        uint32_t refs = c.part->refCount();
        EXPECT_FALSE(c.entity->AddPart(c.part)) << c.name;
        EXPECT_EQ(c.entity->GetContentKind(), kind) << c.name;
        EXPECT_EQ(c.entity->GetPartCount(), parts) << c.name;
        EXPECT_EQ(c.part->refCount(), refs) << c.name;
    }
}

TEST(PartContentsTest, DecodeFromFileReportsAMissingFileAndSucceedsOnAnEmptyOne) {
    ScratchFolder folder;
    EntityRef entity;
    EXPECT_EQ(entity->DecodeFromFile((folder.path() / "missing.eml").string().c_str()), codes::kFileNotFound);
    std::string empty = folder.WriteFile("empty.eml", "");
    EXPECT_EQ(entity->DecodeFromFile(empty.c_str()), 0u);
    EXPECT_EQ(entity->GetHeaderCount(), 0u);
}

// Records the pieces of a leaf's body as the parser hands them on: a message
// without header fields passes every piece straight through.
struct BodyPieces {
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // length, end
    uint32_t entities = 0;
    // The number of entities to accept; the default refuses none in these tests.
    uint32_t refuseAfter = UINT32_MAX;
    static uint32_t OnEntity(void* context, void*) {
        auto* self = static_cast<BodyPieces*>(context);
        // Counts first and compares afterwards, so a refused entity is counted as well: with
        // refuseAfter 1 the first call gives 1 <= 1 and accepts, the second 2 <= 1 and refuses.
        return ++self->entities <= self->refuseAfter ? 1 : 0;
    }
    // Hands the recorder itself on as the part's context, since OnWrite casts its context back to
    // BodyPieces.
    static uint32_t OnOpenPart(void* context, void*, void** partContext) {
        *partContext = context;
        return 1;
    }
    static uint32_t OnWrite(void* context, void*, const uint8_t*, uint32_t length, uint32_t end) {
        static_cast<BodyPieces*>(context)->writes.emplace_back(length, end);
        // For a write 0 means success, unlike the two callbacks above, where 1 means go on.
        return 0;
    }
    // The callbacks carry a bare pointer to this object, so it has to stay alive and in place
    // while the entity decodes.
    DecodeCallbacks Callbacks() { return DecodeCallbacks{&OnEntity, &OnOpenPart, &OnWrite, this}; }
};

TEST(PartContentsTest, DecodeFromFileFeedsPiecesOf4096WithTheEndOnTheLast) {
    ScratchFolder folder;
    // The empty line that ends the (empty) header block, then the body.
    std::string path = folder.WriteFile("message.eml", "\r\n" + std::string(9998, 'b'));
    BodyPieces pieces;
    EntityRef entity;
    entity->DecodeToStream(pieces.Callbacks());
    ASSERT_EQ(entity->DecodeFromFile(path.c_str()), 0u);
    // The file has 2 + 9998 = 10000 bytes, read as 4096 + 4096 + 1808. The empty line takes 2
    // bytes of the first piece, which leaves 4094 for the body, and the end comes as a write of
    // its own with no bytes.
    std::vector<std::pair<uint32_t, uint32_t>> expected{{4094, 0}, {4096, 0}, {1808, 0}, {0, 1}};
    EXPECT_EQ(pieces.writes, expected);
}

// The file is read ahead in larger blocks, yet the parser meets the same
// cuts: pieces of 4096 across the blocks' edges, the end on the last.
TEST(PartContentsTest, DecodeFromFileKeepsPiecesOf4096AcrossReadAheadBlocks) {
    ScratchFolder folder;
    const uint32_t size = 200000;  // several read-ahead blocks, not a multiple of 4096
    std::string path = folder.WriteFile("large.eml", "\r\n" + std::string(size - 2, 'b'));
    BodyPieces pieces;
    EntityRef entity;
    entity->DecodeToStream(pieces.Callbacks());
    ASSERT_EQ(entity->DecodeFromFile(path.c_str()), 0u);
    std::vector<std::pair<uint32_t, uint32_t>> expected{{4094, 0}};
    // The fed counter is the file offset of the next piece. It runs from 4096 to 196608, which
    // gives 47 full pieces and a last one of 200000 - 196608 = 3392 bytes.
    for (uint32_t fed = 4096; fed < size; fed += 4096) expected.emplace_back(std::min(4096u, size - fed), 0);
    expected.emplace_back(0, 1);
    EXPECT_EQ(pieces.writes, expected);
}

TEST(PartContentsTest, DecodeErrorInTheFirstPieceStopsTheReading) {
    ScratchFolder folder;
    // Both part delimiters lie within the first 4096 bytes, while the long second body stretches
    // the message over several pieces, so reading on after the error would have more to feed.
    std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b\r\n\r\n" +
                          std::string(10000, 's') + "\r\n--b--\r\n";
    std::string path = folder.WriteFile("message.eml", message);
    BodyPieces refusing;
    refusing.refuseAfter = 1;  // the message is accepted, its first part refused
    EntityRef entity;
    entity->DecodeToStream(refusing.Callbacks());
    EXPECT_EQ(entity->DecodeFromFile(path.c_str()), codes::kCallbackRefused);
    // The message and its first part were offered; the second part never was.
    EXPECT_EQ(refusing.entities, 2u);
    EXPECT_TRUE(refusing.writes.empty());
    EXPECT_EQ(entity->GetPartCount(), 1u) << "no later piece made the second part";
}

TEST(PartContentsTest, DecodeFromBufferMatchesDecodeFromFile) {
    ScratchFolder folder;
    const std::string message = "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nSGVsbG8=\r\n";
    std::string path = folder.WriteFile("message.eml", message);
    EntityRef fromFile, fromBuffer;
    // The target is chosen before decoding starts, so that the decoded body is there to be read
    // back afterwards.
    fromFile->DecodeToBuffer();
    fromBuffer->DecodeToBuffer();
    ASSERT_EQ(fromFile->DecodeFromFile(path.c_str()), 0u);
    ASSERT_EQ(fromBuffer->DecodeFromBuffer(testing_support::Bytes(message), testing_support::Length(message)), 0u);
    for (MIMEEntity* e : {fromFile.get(), fromBuffer.get()}) {
        uint8_t body[8] = {};
        // Goes in as the room of 8 bytes and comes back as 5, the length of the decoded text,
        // which has no terminating zero of its own.
        uint32_t length = sizeof body;
        ASSERT_TRUE(e->GetContentToBuffer(body, &length));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(body), length), "Hello");
        EXPECT_EQ(e->GetHeaderCount(), 2u);
    }
}

}  // namespace
}  // namespace qvmime
