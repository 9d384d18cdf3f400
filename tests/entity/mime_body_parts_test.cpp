#include "entity/mime_body_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "base/result_codes.h"
#include "entity_test_support.h"
#include "platform/live_objects.h"

namespace qvmime {
namespace {

using testing_support::Bytes;
using testing_support::EntityRef;
using testing_support::HeaderText;
using testing_support::Length;
using testing_support::RecordingStream;
using testing_support::WrittenText;

// The entity keeps the caller's buffer, not a copy, so the body must outlive
// it: a string literal does, a std::string built for the call would not.
MIMEEntity* BufferLeaf(const char* body) {
    auto* leaf = new MIMEEntity();
    leaf->SetHeader("Content-Type", "text/plain");
    leaf->AddPartFromBuffer(reinterpret_cast<const uint8_t*>(body), static_cast<uint32_t>(std::strlen(body)));
    return leaf;
}

TEST(MIMEBodyPartsTest, SecondAddOfAnEntityIsRefusedAndKeepsOneNode) {
    EntityRef owner, child;
    MIMEBodyParts& parts = owner->bodyParts();
    EXPECT_TRUE(parts.Add(child.get()));
    child->AddRef();  // the list's reference
    EXPECT_FALSE(parts.Add(child.get()));
    EXPECT_FALSE(parts.Add(nullptr));
    EXPECT_EQ(parts.count(), 1u);
    EXPECT_EQ(child->parentList(), &parts);
    EXPECT_TRUE(parts.Remove(child.get()));
    EXPECT_EQ(child->parentList(), nullptr);
    child->Release();  // Remove gives no reference back
    EXPECT_EQ(parts.count(), 0u);
}

// Whether a list already holds an entity does not rest on its parent link,
// which names only the last list that took it.
TEST(MIMEBodyPartsTest, SecondAddIsRefusedWhateverTheParentLinkSays) {
    EntityRef first, second, child;
    ASSERT_TRUE(first->bodyParts().Add(child.get()));
    child->AddRef();
    ASSERT_TRUE(second->bodyParts().Add(child.get()));
    child->AddRef();
    EXPECT_FALSE(first->bodyParts().Add(child.get()));  // the link names the second list
    ASSERT_TRUE(second->bodyParts().Remove(child.get()));
    child->Release();
    EXPECT_EQ(child->parentList(), &first->bodyParts());  // set by the refused Add
    ASSERT_TRUE(first->bodyParts().Remove(child.get()));
    child->Release();
    EXPECT_EQ(child->parentList(), nullptr);
    EXPECT_FALSE(first->bodyParts().Remove(child.get()));
    EXPECT_TRUE(first->bodyParts().Add(child.get()));  // held by none again
    child->AddRef();
    EXPECT_EQ(first->bodyParts().count(), 1u);
}

TEST(MIMEBodyPartsTest, ChildSharedWithAnotherListKeepsItsLinkThere) {
    EntityRef first, second, shared(BufferLeaf("shared"));
    first->AddPart(shared.get());
    second->AddPart(shared.get());
    EXPECT_EQ(shared->parentList(), &second->bodyParts());
    first.release()->Release();
    EXPECT_EQ(shared->parentList(), &second->bodyParts());
    EXPECT_EQ(shared->refCount(), 2u);
}

TEST(MIMEBodyPartsTest, CopyFromReleasesTheOldChildrenAndCopiesTheOthersInOrder) {
    EntityRef source, target;
    source->AddPartFromBuffer(reinterpret_cast<const uint8_t*>("one"), 3);  // kept without a copy: a literal
    source->AddPartFromFile("/two/file");
    EntityRef old(BufferLeaf("old"));
    target->AddPart(old.get());
    MIMEEntity* dropped = nullptr;
    target->AddPartFromBuffer(reinterpret_cast<const uint8_t*>("dropped"), 7);
    dropped = target->GetPart(1);

    target->bodyParts().CopyFrom(source->bodyParts());
    EXPECT_FALSE(platform::IsLiveObject(dropped, platform::LiveKind::kEntity));
    EXPECT_EQ(old->refCount(), 1u);
    EXPECT_EQ(old->parentList(), nullptr);
    ASSERT_EQ(target->bodyParts().count(), 2u);
    MIMEEntity* copy0 = target->bodyParts().GetAt(0);
    MIMEEntity* copy1 = target->bodyParts().GetAt(1);
    EXPECT_NE(copy0, source->GetPart(0));
    EXPECT_EQ(copy0->parentList(), &target->bodyParts());
    uint32_t length = 0;
    ASSERT_TRUE(copy0->GetContentToBuffer(nullptr, &length));
    EXPECT_EQ(length, 3u);
    char path[260];
    ASSERT_TRUE(copy1->GetContentFileName(path));
    EXPECT_STREQ(path, "/two/file");
    target->bodyParts().CopyFrom(target->bodyParts());  // onto itself: nothing changes
    EXPECT_EQ(target->bodyParts().GetAt(0), copy0);
}

}  // namespace
}  // namespace qvmime
