/*
 * Checks where decoded bodies go: into files of a folder, to the caller's callbacks or into
 * memory. A test picks the destination with one of the DecodeTo calls, then either opens the
 * resulting target by hand or decodes a whole message, and looks at the entity and at the disk.
 * Much of it is about who deletes a folder, which shows only after the last reference is gone;
 * those tests hold the entity by plain pointer and call Release themselves. A marker file placed
 * in the folder beforehand tells whether that very folder went.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "entity/mime_entity.h"
#include "base/result_codes.h"
#include "entity_test_support.h"
#include "base/heap_string.h"

namespace qvmime {
namespace {

using testing_support::Bytes;
using testing_support::EntityRef;
using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::ToPathText;

namespace fs = std::filesystem;

// For a new entity this already names an existing directory, as the first test checks.
std::string FolderOf(MIMEEntity* entity) { return ToPathText(entity->temporaryFolder().path()); }

// Puts a file into a folder. Its absence shows that the folder was deleted
// even when another process has since been given a folder of that name.
fs::path Mark(const std::string& folder) {
    fs::path marker = fs::path(folder) / "marker";
    // The stream is a temporary, so the file is closed when the statement ends and is on disk
    // before its path is returned.
    std::ofstream(marker) << "x";
    return marker;
}

TEST(DecodeTargetsTest, DecodeToFileWithoutFolderMakesANewOwnedOne) {
    auto* entity = new MIMEEntity();
    std::string generated = FolderOf(entity);
    ASSERT_TRUE(fs::is_directory(generated));
    const fs::path marker = Mark(generated);
    // A null name asks for a new folder. The folder held so far goes during this call, with the
    // marker in it, and not only when the entity is released.
    ASSERT_EQ(entity->DecodeToFile(nullptr), 0u);
    std::string replaced = FolderOf(entity);
    EXPECT_NE(replaced, generated);
    EXPECT_FALSE(fs::exists(marker)) << "its first folder was its own";
    EXPECT_TRUE(fs::is_directory(replaced));
    EXPECT_TRUE(entity->temporaryFolder().IsOwned());
    EXPECT_EQ(entity->GetContentKind(), kContentFile);
    EXPECT_EQ(entity->decodeKind(), kContentFile);
    const fs::path replacedMarker = Mark(replaced);
    entity->Release();
    EXPECT_FALSE(fs::exists(replacedMarker));
}

TEST(DecodeTargetsTest, CallersFolderIsCreatedAndNeverDeleted) {
    ScratchFolder scratch;
    // Three levels below the scratch folder, so the call has to create the whole chain and not
    // just the last name.
    fs::path folder = scratch.path() / "made" / "for" / "parts";
    auto* entity = new MIMEEntity();
    ASSERT_EQ(entity->DecodeToFile(folder.string().c_str()), 0u);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(entity->temporaryFolder().IsOwned());
    // Opening the target puts a file into the folder. After the release both have to be there
    // still: the folder, and something in it.
    BodyOutput body;
    ASSERT_EQ(entity->decodeTarget()->Open(*entity, body), 0u);
    entity->Release();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::is_empty(folder));
}

TEST(DecodeTargetsTest, FileTargetMakesAFileInThePartsFolderThatItsOutputFills) {
    EntityRef message;
    message->DecodeToFile(nullptr);
    // Made from the message, as the parser makes a part, so it shares the message's target and its
    // files go to the message's folder.
    EntityRef part(new MIMEEntity(*message.get()));
    DecodeTarget* target = message->decodeTarget();
    ASSERT_EQ(part->decodeTarget(), target);
    BodyOutput body;
    ASSERT_EQ(target->Open(*part.get(), body), 0u);
    EXPECT_TRUE(body.takesAnyCut);
    EXPECT_EQ(body.owned, nullptr) << "the file is the part's content";
    char path[260];
    ASSERT_TRUE(part->GetContentFileName(path));
    fs::path file(path);
    EXPECT_EQ(file.parent_path(), fs::path(FolderOf(message.get())));
    EXPECT_EQ(file.filename().string().rfind("qv", 0), 0u) << file;
    const std::string text = "decoded body";
    // The 12 bytes of the text go in as two pieces of 6; the last argument is the end flag, set on
    // the second piece only.
    ASSERT_EQ(body.stream->Write(Bytes(text), 6, 0), 0u);
    ASSERT_EQ(body.stream->Write(Bytes(text) + 6, 6, 1), 0u);
    body.stream->Close();
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_TRUE(target->Accept(*part.get()));
}

TEST(DecodeTargetsTest, DecodingFailsWhenNoPartFileCanBeMade) {
    ScratchFolder scratch;
    // A folder below a file can never be made.
    const std::string blocker = scratch.WriteFile("blocker", "a file");
    const std::string folder = (fs::path(blocker) / "parts").string();
    EntityRef entity;
    // The result of this call is left open. What the test pins is the code of the decode below,
    // which needs a file for the body and cannot get one.
    entity->DecodeToFile(folder.c_str());
    const std::string message = "Content-Type: text/plain\r\n\r\nbody\r\n";
    EXPECT_EQ(entity->DecodeFromBuffer(Bytes(message), static_cast<uint32_t>(message.size())),
              codes::kCallbackRefused);
    char path[260];
    // After the failed decode the entity must not report the name of a file that was not made.
    EXPECT_FALSE(entity->GetContentFileName(path));
}

TEST(DecodeTargetsTest, DecodeToStreamKeepsTheCallersCallbacks) {
    EntityRef entity;
    int context = 0;
    DecodeCallbacks callbacks;
    // A lambda without captures converts to a plain function pointer, so the comparison below can
    // check that the very same function was kept.
    callbacks.onEntity = [](void*, void*) -> uint32_t { return 1; };
    callbacks.context = &context;
    ASSERT_EQ(entity->DecodeToStream(callbacks), 0u);
    EXPECT_EQ(entity->GetContentKind(), kContentStream);
    auto* target = dynamic_cast<CallbackTarget*>(entity->decodeTarget());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->callbacks().onEntity, callbacks.onEntity);
    EXPECT_EQ(target->callbacks().onOpenPart, nullptr);
    // Only the address counts: the context has to come back as the pointer that was given.
    EXPECT_EQ(target->callbacks().context, &context);
    // Without an open callback no body is delivered, and none refused.
    BodyOutput body;
    EXPECT_EQ(target->Open(*entity.get(), body), 0u);
    EXPECT_EQ(body.stream, nullptr);
}

TEST(DecodeTargetsTest, APartOutlivingItsMessageElsewhereNeverDeletesTheMessagesFolder) {
    auto* message = new MIMEEntity();
    message->DecodeToFile(nullptr);
    std::string folder = FolderOf(message);
    auto* part = new MIMEEntity(*message);  // as the parser makes one
    EntityRef other;
    // The other message takes a reference of its own, so the release below gives up the test's
    // reference while the part lives on in that tree.
    other->AddPart(part);
    part->Release();
    // The inner call takes the entity out of the wrapper, the outer one drops its last reference.
    // The tree therefore goes here, before the checks, and not at the end of the scope.
    other.release()->Release();  // the part goes with the other message
    EXPECT_TRUE(fs::is_directory(folder)) << "the message still uses it";
    const fs::path marker = Mark(folder);
    message->Release();
    EXPECT_FALSE(fs::exists(marker));
}

TEST(DecodeTargetsTest, PartsDecodedToFilesLandInTheMessagesFolderAndGoWithIt) {
    const std::string message =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "SGVsbG8=\r\n--b\r\n\r\nsecond\r\n--b--\r\n";
    auto* entity = new MIMEEntity();
    ASSERT_EQ(entity->DecodeToFile(nullptr), 0u);
    ASSERT_EQ(entity->DecodeFromBuffer(Bytes(message), static_cast<uint32_t>(message.size())), 0u);
    std::string folder = FolderOf(entity);
    ASSERT_EQ(entity->GetPartCount(), 2u);
    // The base64 text SGVsbG8= has to be stored decoded, as Hello; the second part has no encoding
    // and is stored as it stands.
    const char* const bodies[] = {"Hello", "second"};
    for (uint32_t i = 0; i < 2; ++i) {
        MIMEEntity* part = entity->GetPart(i);
        EXPECT_EQ(part->GetContentKind(), kContentFile);
        char path[260];
        ASSERT_TRUE(part->GetContentFileName(path));
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder));
        EXPECT_EQ(fs::path(path).filename().string().rfind("qv", 0), 0u);
        EXPECT_EQ(ReadFile(path), bodies[i]);
    }
    // Counted before the marker is added, which would make three. Two files for two parts also
    // shows that the multipart itself gets none.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
    const fs::path marker = Mark(folder);
    entity->Release();
    EXPECT_FALSE(fs::exists(marker));
}

// An empty body read into memory is kept without a sink of its own; it
// still reads as an empty buffer and is written back like any body, through
// the stage of its transfer encoding.
TEST(DecodeTargetsTest, EmptyBodiesReadIntoMemoryReadAndWriteAsBodies) {
    const std::string message =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\n\r\n"
        "--b\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "--b\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "--b\r\n\r\nx\r\n"
        "--b--\r\n";
    EntityRef entity;
    ASSERT_EQ(entity->DecodeToBuffer(), 0u);
    ASSERT_EQ(entity->DecodeFromBuffer(Bytes(message), static_cast<uint32_t>(message.size())), 0u);
    ASSERT_EQ(entity->GetPartCount(), 4u);
    const uint32_t expected[] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        MIMEEntity* part = entity->GetPart(i);
        // A value that no part has, so a call that left the length untouched would be noticed.
        uint32_t length = 99;
        EXPECT_TRUE(part->GetContentToBuffer(nullptr, &length));
        EXPECT_EQ(length, expected[i]);
    }
    // A small body is kept alone: copied out whole, or cut at the room given.
    char body[2] = {'-', '-'};
    // Room for 2 bytes but a body of 1: room comes back as 1 and the second '-' is left alone,
    // which gives "x-".
    uint32_t room = 2;
    ASSERT_TRUE(entity->GetPart(3)->GetContentToBuffer(reinterpret_cast<uint8_t*>(body), &room));
    EXPECT_EQ(room, 1u);
    EXPECT_EQ(std::string(body, 2), "x-");
    // The line break in front of a delimiter belongs to the delimiter, and the writer puts one
    // there for an empty body too. Each empty part thus shows one more line break than the input
    // had, while the part holding x comes out as it went in.
    EXPECT_EQ(testing_support::WrittenText(entity.get()),
              "Content-Type: multipart/mixed;\r\n\tboundary=b\r\n\r\n\r\n"
              "--b\r\n\r\n\r\n"
              "--b\r\nContent-Transfer-Encoding: base64\r\n\r\n\r\n"
              "--b\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n\r\n"
              "--b\r\n\r\nx\r\n"
              "--b--\r\n");
}

// A long text before a multipart's first delimiter goes on in a scratch
// file: in the parts' folder when decoding to files, in a folder of the
// target's own (gone with the tree) for callbacks, nowhere for memory.
TEST(DecodeTargetsTest, ScratchFilesGoIntoTheFilesFolderOrTheCallbackTargetsOwn) {
    EntityRef toFiles;
    ASSERT_EQ(toFiles->DecodeToFile(nullptr), 0u);
    // Files and scratch texts share one folder: the pointer is the entity's own folder object, not
    // a second one.
    EXPECT_EQ(toFiles->decodeTarget()->ScratchFolder(*toFiles.get()), &toFiles->temporaryFolder());
    EntityRef toMemory;
    ASSERT_EQ(toMemory->DecodeToBuffer(), 0u);
    EXPECT_EQ(toMemory->decodeTarget()->ScratchFolder(*toMemory.get()), nullptr);

    auto* entity = new MIMEEntity();
    ASSERT_EQ(entity->DecodeToStream(DecodeCallbacks{}), 0u);
    TemporaryFolder* folder = entity->decodeTarget()->ScratchFolder(*entity);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(entity->decodeTarget()->ScratchFolder(*entity), folder) << "one per target";
    // Three times the bound for text held in memory, so the preamble has to move to a scratch file
    // before its first delimiter arrives.
    const std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n" +
                                std::string(3 * HeldText::kMemoryBound, 'x') + "\r\n--b\r\n\r\nA\r\n--b--\r\n";
    ASSERT_EQ(entity->DecodeFromBuffer(Bytes(message), static_cast<uint32_t>(message.size())), 0u);
    EXPECT_TRUE(folder->HoldsFolder()) << "made for the scratch file";
    // The path is copied while the entity lives, because the folder object goes with the target
    // and must not be touched after the release.
    const fs::path made = ToPathText(folder->path());
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_TRUE(fs::is_empty(made)) << "the scratch file went with the delimiter";
    entity->Release();
    EXPECT_FALSE(fs::exists(made));
}

}  // namespace
}  // namespace qvmime
