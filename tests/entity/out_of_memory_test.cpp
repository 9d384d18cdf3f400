// Running out of memory in the middle of an encode or of a decode into part
// files: the call throws std::bad_alloc or refuses, and every sink it made
// on the way is either the entity's or gone, so that releasing the entity
// leaves nothing (the sanitizer build's leak check sees what would be
// lost). And the blocks a decoded part keeps, counted by the same
// allocator.
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "entity_test_support.h"

namespace qvmime {
namespace {

using qvmime::testing::gAllocationsBeforeFailure;
using testing_support::Bytes;
using testing_support::EntityRef;
using testing_support::Length;
using testing_support::ScratchFolder;

uint32_t IgnoreWrites(void*, void*, const uint8_t*, uint32_t, uint32_t) { return 0; }

const std::string kMessage =
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n"
    "--b\r\n\r\nplain\r\n--b--\r\n";

// Runs operation on a fresh entity with allocations failing from the n-th
// on, for n = 0, 1, ... until one run meets no failure, which must succeed.
// A run that meets one may throw or report any code (a part whose file
// could not be opened is refused).
template <typename Operation>
void ForEveryFailingAllocation(Operation operation) {
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocations before the failure: " + std::to_string(n));
        EntityRef* entity = nullptr;
        uint32_t code = 0;
        bool threw = false;
        gAllocationsBeforeFailure = n;
        try {
            entity = new EntityRef();
            code = operation(entity->get());
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool reached = gAllocationsBeforeFailure.load() == 0;
        gAllocationsBeforeFailure = -1;
        delete entity;
        if (!reached) {
            EXPECT_FALSE(threw);
            EXPECT_EQ(code, 0u);
            return;
        }
    }
}

TEST(OutOfMemory, EncodesLeaveTheirSinksWithTheEntityOrFree) {
    ScratchFolder folder;
    const std::string path = (folder.path() / "out.eml").string();
    const auto build = [](MIMEEntity* entity) {
        entity->SetHeader("Content-Type", "multipart/mixed");
        entity->AddPartFromBuffer(Bytes(kMessage), Length(kMessage));
        entity->AddPartFromBuffer(Bytes(kMessage), Length(kMessage));
    };
    ForEveryFailingAllocation([&](MIMEEntity* entity) {
        build(entity);
        uint32_t length = 0;
        return entity->EncodeToBuffer(nullptr, &length);
    });
    ForEveryFailingAllocation([&](MIMEEntity* entity) {
        build(entity);
        return entity->EncodeToStream(IgnoreWrites, nullptr);
    });
    ForEveryFailingAllocation([&](MIMEEntity* entity) {
        build(entity);
        return entity->EncodeToFile(path.c_str());
    });
}

// A decode that fails halfway may leave a part file open; releasing the
// message still takes its folder with every file in it (an open file would
// keep it on Windows), also when a text before the first delimiter was
// long enough to go into a scratch file, with and without a delimiter after.
TEST(OutOfMemory, PartFilesThatCannotBeMadeAreRefusedAndTheFolderStillGoes) {
    const std::string longText(3 * HeldText::kMemoryBound, 'x');
    const std::string head = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    const std::string messages[] = {kMessage, head + longText, head + longText + "\r\n" + kMessage.substr(head.size())};
    for (const std::string& message : messages) {
        std::vector<std::string> folders;
        ForEveryFailingAllocation([&](MIMEEntity* entity) {
            entity->DecodeToFile(nullptr);
            WideHeapString path;
            entity->temporaryFolder().GetPath(path);
            folders.push_back(testing_support::ToPathText(path));
            return entity->ParseData(Bytes(message), Length(message), 1);
        });
        for (const std::string& folder : folders) EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    }
}

// Past what is kept in memory, the text before the first delimiter of a
// message decoded to files or callbacks goes on in a scratch file: pushing
// more of it takes no memory at all.
TEST(OutOfMemory, ALongPreambleDecodedToFilesOrCallbacksGrowsNoMemory) {
    std::string line;
    for (int i = 0; i < 40; ++i) line += "text of the preamble ";
    line += "\r\n";
    std::string piece;
    while (piece.size() < 4096) piece += line;
    for (bool toFiles : {true, false}) {
        SCOPED_TRACE(toFiles ? "files" : "callbacks");
        std::string bodies;
        DecodeCallbacks callbacks;
        callbacks.onOpenPart = [](void* context, void*, void** part) -> uint32_t {
            *part = context;
            return 1;
        };
        callbacks.onWrite = [](void* part, void*, const uint8_t* data, uint32_t length, uint32_t) -> uint32_t {
            static_cast<std::string*>(part)->append(reinterpret_cast<const char*>(data), length);
            return 0;
        };
        callbacks.context = &bodies;
        EntityRef entity;
        ASSERT_EQ(toFiles ? entity->DecodeToFile(nullptr) : entity->DecodeToStream(callbacks), 0u);
        const std::string head = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
        ASSERT_EQ(entity->ParseData(Bytes(head), Length(head), 0), 0u);
        uint64_t fed = 0;
        for (; fed < 2 * HeldText::kMemoryBound; fed += piece.size()) {
            ASSERT_EQ(entity->ParseData(Bytes(piece), Length(piece), 0), 0u);
        }
        {
            qvmime::testing::FailingAllocations failing;
            for (; fed < (uint64_t{4} << 20); fed += piece.size()) {
                ASSERT_EQ(entity->ParseData(Bytes(piece), Length(piece), 0), 0u) << "after " << fed;
            }
        }
        const std::string parts = "\r\n--b\r\n\r\nA\r\n--b--\r\n";
        ASSERT_EQ(entity->ParseData(Bytes(parts), Length(parts), 1), 0u);
        ASSERT_EQ(entity->GetPartCount(), 1u);
        if (toFiles) {
            char path[260];
            ASSERT_TRUE(entity->GetPart(0)->GetContentFileName(path));
            bodies = testing_support::ReadFile(path);
        }
        EXPECT_EQ(bodies, "A");
    }
}

// Releasing a message whose stream-fed part still waits for pushes makes the
// part forget the message's output; with no memory left that must still
// happen (a destructor cannot report a failure), and later pushes are
// discarded instead of reaching the destroyed sink.
TEST(OutOfMemory, ReleasingAMessageWithAWaitingPartNeedsNoMemory) {
    static const uint8_t kBody[] = {'a', 'b', 'c'};
    MIMEEntity* message = new MIMEEntity();
    ASSERT_TRUE(message->AddPartFromBuffer(kBody, sizeof kBody));
    auto* stream = new MIMEStream(message, MIMEStream::kAddPart);
    ASSERT_TRUE(message->AddPartFromStream(stream));
    ASSERT_EQ(message->EncodeToStream(IgnoreWrites, nullptr), 0x40EA0047u);  // waits at the part
    {
        qvmime::testing::FailingAllocations failing;
        EXPECT_EQ(message->Release(), 0u);
    }
    EXPECT_EQ(stream->Write(kBody, sizeof kBody, 1), 0u);
    delete stream;
}

// What a part keeps once its text has ended: header text without a colon,
// ended by the empty line or by the end of the part, leaves no field and no
// reader behind, so such parts hold as many blocks as empty parts.
TEST(HeldMemory, PartsOfHeaderTextWithoutAColonKeepWhatEmptyPartsKeep) {
#ifdef QVMIME_TEST_KEEPS_ALLOCATOR
    GTEST_SKIP() << "operator new is the sanitizer's here";
#endif
    static constexpr uint32_t kParts = 64;
    const auto blocksHeld = [](const std::string& part) {
        std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
        for (uint32_t i = 0; i < kParts; ++i) message += part;
        message += "--b--\r\n";
        EntityRef entity;
        EXPECT_EQ(entity->DecodeToBuffer(), 0u);
        const long before = qvmime::testing::gLiveAllocations.load();
        EXPECT_EQ(entity->ParseData(Bytes(message), Length(message), 1), 0u);
        EXPECT_EQ(entity->GetPartCount(), kParts);
        return qvmime::testing::gLiveAllocations.load() - before;
    };
    const long empty = blocksHeld("--b\r\n\r\n");
    for (const char* part : {"--b\r\na\r\n\r\n", "--b\na\n\n", "--b\r\na\r\nb\r\n\r\n", "--b\r\na\r\n", "--b\na\n"}) {
        EXPECT_EQ(blocksHeld(part), empty) << ::testing::PrintToString(part);
    }
}

}  // namespace
}  // namespace qvmime
