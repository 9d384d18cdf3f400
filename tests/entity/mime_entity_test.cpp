/*
 * Checks how a MIMEEntity counts references, stores headers, holds content and passes over a tree
 * of parts. Each test builds entities in memory through the AddPart calls or the decode target,
 * then reads them back through the getters. An EntityRef holds one reference and AddPart takes
 * another for the list, so the expected counts depend on who still holds the entity. Buffers given
 * to AddPartFromBuffer are kept by address, which is why the test data is static. Where
 * destruction itself is tested, raw pointers replace EntityRef and IsLiveObject tells whether the
 * entity still exists.
 */
#include "entity/mime_entity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entity_test_support.h"
#include "headers/mime_field.h"
#include "platform/live_objects.h"

namespace qvmime {
namespace {

using testing_support::EntityRef;

TEST(MIMEEntityTest, NewEntityIsAnEmptyLeafWithOneReference) {
    EntityRef entity;
    EXPECT_EQ(entity->GetContentKind(), kContentNone);
    EXPECT_FALSE(entity->IsMultipart());
    // An entity without children counts as one part, itself, yet has no child to return. A loop
    // over GetPartCount must therefore expect null from GetPart(0) on a leaf.
    EXPECT_EQ(entity->GetPartCount(), 1u);
    EXPECT_EQ(entity->GetPart(0), nullptr);
    EXPECT_EQ(entity->GetHeaderCount(), 0u);
    EXPECT_EQ(entity->GetCustomData(), 0u);
    EXPECT_TRUE(entity->temporaryFolder().IsOwned());
    EXPECT_TRUE(platform::IsLiveObject(entity.get(), platform::LiveKind::kEntity));
    // AddRef and Release both return the new count. The pair must balance, because the one
    // reference left belongs to the EntityRef.
    EXPECT_EQ(entity->AddRef(), 2u);
    EXPECT_EQ(entity->Release(), 1u);
}

TEST(MIMEEntityTest, ReleaseDestroysOnlyAtZero) {
    // Held by a raw pointer because the test gives up the last reference itself; an EntityRef
    // would release it a second time.
    auto* entity = new MIMEEntity();
    entity->AddRef();
    EXPECT_EQ(entity->Release(), 1u);
    EXPECT_TRUE(platform::IsLiveObject(entity, platform::LiveKind::kEntity));
    entity->SetCustomData(7);  // still usable
    EXPECT_EQ(entity->Release(), 0u);
    // The pointer dangles from here on, so it may be passed to IsLiveObject but no member may be
    // called through it.
    EXPECT_FALSE(platform::IsLiveObject(entity, platform::LiveKind::kEntity));
}

TEST(MIMEEntityTest, SetHeaderChangesTheFirstFieldOrAppends) {
    EntityRef entity;
    // Two fields of one name have to be made through CreateField, since SetHeader would change the
    // first instead of adding a second.
    entity->headers().CreateField("X-Twice")->SetValue("one");
    entity->headers().CreateField("X-Twice")->SetValue("two");
    // Names match without regard to case, and the field keeps its first spelling: the list below
    // still shows X-Twice, not x-twice.
    ASSERT_TRUE(entity->SetHeader("x-twice", "changed"));
    ASSERT_TRUE(entity->SetHeader("X-New", "appended"));
    ASSERT_TRUE(entity->SetHeader("X-Twice", "again"));

    std::vector<std::pair<std::string, std::string>> fields;
    for (uint32_t i = 0; i < entity->GetHeaderCount(); ++i) {
        HeapString name, value;
        ASSERT_TRUE(entity->GetHeaderAt(i, name, value));
        fields.emplace_back(name.text(), value.text());
    }
    std::vector<std::pair<std::string, std::string>> expected{
        {"X-Twice", "again"}, {"X-Twice", "two"}, {"X-New", "appended"}};
    EXPECT_EQ(fields, expected);
    HeapString name, value;
    // Three fields have indexes 0 to 2, so 3 is the first index out of range.
    EXPECT_FALSE(entity->GetHeaderAt(3, name, value));
    EXPECT_FALSE(entity->GetHeader("X-Missing", value));
    ASSERT_TRUE(entity->GetHeader("x-new", value));
    EXPECT_STREQ(value.text(), "appended");
}

TEST(MIMEEntityTest, GetContentTypeSplitsAtTheFirstSlash) {
    struct Case {
        const char* value;
        const char* type;
        const char* subtype;  // "untouched": the caller's text stays
    };
    const Case cases[] = {
        {"text/plain", "text", "plain"},
        {"text", "text", "untouched"},
        {"a/b/c", "a", "b/c"},
        {"/x", "", "x"},
    };
    for (const Case& c : cases) {
        EntityRef entity;
        entity->SetHeader("Content-Type", c.value);
        // The preset text tells a subtype left alone from one set to empty. For "text" there is no
        // slash, so only the type is written; a caller that reuses its strings would see the old
        // subtype.
        HeapString type, subtype("untouched");
        ASSERT_TRUE(entity->GetContentType(type, subtype)) << c.value;
        EXPECT_STREQ(type.text(), c.type) << c.value;
        EXPECT_STREQ(subtype.text(), c.subtype) << c.value;
    }
    EntityRef none;
    HeapString type, subtype;
    EXPECT_FALSE(none->GetContentType(type, subtype));
}

TEST(MIMEEntityTest, DerivedEntityTakesDecodeKindAndTargetButNoHeadersNorFolderOwnership) {
    EntityRef message;
    message->SetHeader("Subject", "kept by the message");
    message->SetCustomData(42);
    message->DecodeToBuffer();
    message->StartRawCapture();
    // The new entity starts with its own count of 1 instead of copying the message's. It is
    // declared after the message and so goes first, while the folder it borrows still has its
    // owner.
    EntityRef derived(new MIMEEntity(*message.get()));
    EXPECT_EQ(derived->GetContentKind(), kContentBuffer);
    EXPECT_EQ(derived->decodeKind(), kContentBuffer);
    EXPECT_EQ(derived->GetHeaderCount(), 0u);
    EXPECT_EQ(derived->GetCustomData(), 0u);
    EXPECT_EQ(derived->refCount(), 1u);
    EXPECT_EQ(derived->decodeTarget(), message->decodeTarget());
    uint32_t length = 0;
    EXPECT_TRUE(derived->GetRawCapture(nullptr, &length));  // a capture of its own
    EXPECT_EQ(length, 0u);
    // The message's folder, used but not owned.
    EXPECT_EQ(testing_support::ToPathText(derived->temporaryFolder().path()),
              testing_support::ToPathText(message->temporaryFolder().path()));
    EXPECT_FALSE(derived->temporaryFolder().IsOwned());
}

TEST(MIMEEntityTest, DerivedEntityCopiesFileAndBufferContent) {
    static const uint8_t kData[] = {1, 2, 3};
    EntityRef withFile;
    // On an empty entity this makes the entity itself a file leaf and adds no child, so the path
    // is read from the copy directly.
    withFile->AddPartFromFile("/some/where/file.bin");
    EntityRef fileCopy(new MIMEEntity(*withFile.get()));
    char path[260];
    ASSERT_TRUE(fileCopy->GetContentFileName(path));
    EXPECT_STREQ(path, "/some/where/file.bin");
    EXPECT_EQ(fileCopy->GetContentKind(), kContentFile);

    EntityRef withBuffer;
    withBuffer->AddPartFromBuffer(kData, 3);
    EntityRef bufferCopy(new MIMEEntity(*withBuffer.get()));
    uint8_t out[3] = {};
    uint32_t length = 3;
    ASSERT_TRUE(bufferCopy->GetContentToBuffer(out, &length));
    EXPECT_EQ(std::memcmp(out, kData, 3), 0);
}

TEST(MIMEEntityTest, DestroyingAMultipartReleasesEachChildOnce) {
    static const uint8_t kData[] = {'x'};
    auto* message = new MIMEEntity();
    message->AddPartFromBuffer(kData, 1);
    // The first buffer made the message a leaf. This second one turns it into a multipart, with
    // the earlier content as part 0, so three adds give three parts.
    message->AddPartFromBuffer(kData, 1);
    message->AddPartFromBuffer(kData, 1);
    ASSERT_EQ(message->GetPartCount(), 3u);
    // GetPart hands out a borrowed pointer and adds no reference. With the AddRef below, the count
    // is 2: one for the list and one for the test.
    MIMEEntity* held = message->GetPart(1);
    held->AddRef();  // as a caller's part handle does
    MIMEEntity* dropped = message->GetPart(2);
    EXPECT_EQ(held->parentList(), &message->bodyParts());
    message->Release();
    EXPECT_FALSE(platform::IsLiveObject(dropped, platform::LiveKind::kEntity));
    ASSERT_TRUE(platform::IsLiveObject(held, platform::LiveKind::kEntity));
    // A count of 1 shows that the list gave up exactly its own reference. A second release would
    // have destroyed the part while the test still held it.
    EXPECT_EQ(held->refCount(), 1u);
    EXPECT_EQ(held->parentList(), nullptr);
    EXPECT_EQ(held->Release(), 0u);
}

TEST(MIMEEntityTest, GetContentFileNameNeverWritesPastTheBuffer) {
    struct Case {
        size_t pathLength;
        bool fits;
    };
    // The caller's buffer is taken to be 260 characters, terminator included: a path of 259 needs
    // all 260 and fits, while one of 260 would need 261 and is refused.
    const Case cases[] = {{1, true}, {259, true}, {260, false}, {1000, false}};
    for (const Case& c : cases) {
        EntityRef entity;
        std::string path(c.pathLength, 'p');
        entity->AddPartFromFile(path.c_str());
        // The eight extra bytes hold a marker, so a write past the 260th character shows up as a
        // changed '#'.
        char buffer[260 + 8];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(entity->GetContentFileName(buffer), c.fits) << c.pathLength;
        for (size_t i = 260; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << c.pathLength;
        if (c.fits) EXPECT_EQ(std::string(buffer), path);
    }
    EntityRef none;
    char buffer[260];
    EXPECT_FALSE(none->GetContentFileName(buffer));
    none->AddPartFromFile("x");
    EXPECT_FALSE(none->GetContentFileName(nullptr));
}

TEST(MIMEEntityTest, GetContentToBufferCopiesACallersBufferAndReportsItsSize) {
    static const uint8_t kData[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EntityRef entity;
    entity->AddPartFromBuffer(kData, 10);
    uint8_t out[4] = {};
    // Length goes in as the capacity, 4, and comes back as the whole size, 10. For a caller's
    // buffer it is thus no count of the valid bytes in out.
    uint32_t length = 4;
    ASSERT_TRUE(entity->GetContentToBuffer(out, &length));
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::memcmp(out, kData, 4), 0);
    length = 0;
    ASSERT_TRUE(entity->GetContentToBuffer(nullptr, &length));
    EXPECT_EQ(length, 10u);
    EXPECT_FALSE(entity->GetContentToBuffer(out, nullptr));
}

TEST(MIMEEntityTest, GetContentToBufferCopiesADecodedBodyAndReportsTheBytesCopied) {
    static const uint8_t kData[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    EntityRef entity;
    entity->DecodeToBuffer();
    uint32_t length = 0;
    EXPECT_FALSE(entity->GetContentToBuffer(nullptr, &length));  // nothing decoded yet
    BodyOutput body;
    // The body is written straight into the decode target's stream, so the test needs no message
    // text or parser.
    ASSERT_EQ(entity->decodeTarget()->Open(*entity.get(), body), 0u);
    ASSERT_EQ(body.stream->Write(kData, 10, 1), 0u);
    uint8_t out[4] = {};
    length = 4;
    ASSERT_TRUE(entity->GetContentToBuffer(out, &length));
    // Unlike with a caller's buffer, a decoded body reports the 4 bytes copied, not the 10 it
    // holds. To learn the full size, pass a length of 0, as below.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::memcmp(out, kData, 4), 0);
    length = 0;
    ASSERT_TRUE(entity->GetContentToBuffer(out, &length));
    EXPECT_EQ(length, 10u);
}

TEST(MIMEEntityTest, RawCaptureExistsOnlyAfterItIsStarted) {
    EntityRef entity;
    uint32_t length = 0;
    EXPECT_FALSE(entity->GetRawCapture(nullptr, &length));
    entity->StartRawCapture();
    // A started capture that has received nothing succeeds with length 0, which keeps it distinct
    // from a capture that was never started.
    EXPECT_TRUE(entity->GetRawCapture(nullptr, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(entity->GetRawCapture(nullptr, nullptr));
}

TEST(MIMEEntityTest, ContainsFindsItselfAndEveryDescendant) {
    static const uint8_t kData[] = {'x'};
    EntityRef root, middle, leaf, stranger;
    leaf->AddPartFromBuffer(kData, 1);
    middle->AddPartFromBuffer(kData, 1);
    // Adding a second part moves the middle entity's own buffer into a new child, part 0, and puts
    // the leaf at index 1. That new child is looked up below as well.
    middle->AddPart(leaf.get());
    root->AddPart(middle.get());
    EXPECT_TRUE(root->Contains(root.get()));
    EXPECT_TRUE(root->Contains(middle.get()));
    EXPECT_TRUE(root->Contains(leaf.get()));
    EXPECT_TRUE(root->Contains(middle->GetPart(0)));
    EXPECT_FALSE(root->Contains(stranger.get()));
    // The search goes down only, so a child does not contain its parent.
    EXPECT_FALSE(leaf->Contains(root.get()));
    EXPECT_FALSE(root->Contains(nullptr));
}

// The walk that needs no stack goes down and back up by itself: every
// entity in the order the writer writes them, a part held by two lists once
// under each, never above the entity it starts from.
TEST(MIMEEntityTest, TreeWalkVisitsEveryEntityInWrittenOrder) {
    static const uint8_t kData[] = {'x'};
    EntityRef root, first, shared, last, deep;
    shared->AddPartFromBuffer(kData, 1);
    first->AddPartFromBuffer(kData, 1);  // first's part 0
    first->AddPart(shared.get());        // part 1
    first->AddPartFromBuffer(kData, 1);  // part 2
    deep->AddPartFromBuffer(kData, 1);
    deep->AddPartFromBuffer(kData, 1);  // now a multipart of two
    last->AddPart(deep.get());
    // The shared part's link now names this list, although the first entity holds it too. A walk
    // that trusted the link on leaving the shared part under the first entity would climb to the
    // wrong list and miss the first entity's part 2.
    last->AddPart(shared.get());
    root->AddPart(first.get());
    root->AddPartFromBuffer(kData, 1);
    root->AddPart(last.get());
    MIMEEntity* deepLeaf = deep->GetPart(1);
    // Eleven entries for ten entities, as the shared part appears once under each of its two
    // lists.
    const std::vector<MIMEEntity*> expected = {
        root.get(), first.get(), first->GetPart(0), shared.get(),  first->GetPart(2), root->GetPart(1),
        last.get(), deep.get(),  deep->GetPart(0),  deepLeaf,      shared.get(),
    };
    EXPECT_EQ(MIMEEntityAccess::Walk(root.get()), expected);
    // The shared part now links to the list the walk came through last.
    EXPECT_EQ(shared->parentList(), &last->bodyParts());
    // The first entity has siblings under the root, but a walk begun at it must end there and not
    // go on to them.
    const std::vector<MIMEEntity*> below = {first.get(), first->GetPart(0), shared.get(), first->GetPart(2)};
    EXPECT_EQ(MIMEEntityAccess::Walk(first.get()), below);
    EXPECT_EQ(MIMEEntityAccess::Walk(deepLeaf), std::vector<MIMEEntity*>{deepLeaf});
}

}  // namespace
}  // namespace qvmime
