// What decoding into files leaves on disk: an entity's own folder under the
// temporary directory goes with the entity, whatever it held; a folder the
// caller named keeps its files; a link planted in an entity's folder goes
// without its target being touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

const char kTwoParts[] =
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nfirst body\r\n"
    "--b\r\nContent-Transfer-Encoding: base64\r\n\r\nc2Vjb25kIGJvZHk=\r\n"
    "--b--\r\n";

#ifdef _WIN32
// Every file operation under Wine goes through its server: fewer cycles
// keep the test at seconds there.
constexpr int kCycles = 1000;
#else
constexpr int kCycles = 10000;
#endif

std::string PartFile(QVMIME_HANDLE message, QVMIME_U32 index) {
    Entity part(QVMIMEGetPartEx(message, index));
    char path[260] = {};
    if (!QVMIMEGetPartToFile(part, path)) return std::string();
    return path;
}

TEST(TemporaryFiles, ReleasedEntitiesLeaveNothingBehindCycleAfterCycle) {
    TemporaryDirectory temporary;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        QVMIME_HANDLE message = QVMIMECreate();
        ASSERT_NE(message, nullptr);
        ASSERT_EQ(QVMIMEDecodeMessageToFile(message, nullptr), 1);
        ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1), 1) << cycle;
        if (cycle == 0) {
            // While the entity lives its part files are there, in its folder.
            const std::filesystem::path first = PartFile(message, 0);
            const std::filesystem::path second = PartFile(message, 1);
            EXPECT_EQ(ReadFile(first), "first body");
            EXPECT_EQ(ReadFile(second), "second body");
            EXPECT_EQ(first.parent_path(), second.parent_path());
            EXPECT_EQ(first.parent_path().parent_path(), temporary.path());
        }
        QVMIMERelease(message);
    }
    EXPECT_EQ(temporary.Leftovers(), "");
}

TEST(TemporaryFiles, CallersFolderKeepsItsFiles) {
    ScratchFolder target;
    const std::filesystem::path folder = target.path() / "made" / "for parts";
    std::string first;
    std::string second;
    {
        TemporaryDirectory temporary;
        {
            Entity message;
            ASSERT_EQ(QVMIMEDecodeMessageToFile(message, folder.string().c_str()), 1);
            ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1), 1);
            first = PartFile(message, 0);
            second = PartFile(message, 1);
        }
        EXPECT_EQ(temporary.Leftovers(), "");
    }
    EXPECT_EQ(std::filesystem::path(first).parent_path(), folder);
    EXPECT_EQ(ReadFile(first), "first body");
    EXPECT_EQ(ReadFile(second), "second body");
}

TEST(TemporaryFiles, LinksPlantedInAnEntitysFolderGoWithoutTheirTargets) {
    ScratchFolder outside;
    WriteFile(outside.path() / "keep.txt", "kept");
    std::filesystem::create_directories(outside.path() / "folder");
    WriteFile(outside.path() / "folder" / "inner.txt", "inner");
    TemporaryDirectory temporary;
    {
        Entity message;
        ASSERT_EQ(QVMIMEDecodeMessageToFile(message, nullptr), 1);
        ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1), 1);
        const std::filesystem::path own = std::filesystem::path(PartFile(message, 0)).parent_path();
        ASSERT_EQ(own.parent_path(), temporary.path());
        std::error_code failed;
        std::filesystem::create_directory_symlink(outside.path() / "folder", own / "to-folder", failed);
        if (!failed) std::filesystem::create_symlink(outside.path() / "keep.txt", own / "to-file", failed);
        if (failed) GTEST_SKIP() << "no symbolic links here: " << failed.message();
    }
    EXPECT_EQ(temporary.Leftovers(), "");
    EXPECT_EQ(ReadFile(outside.path() / "keep.txt"), "kept");
    EXPECT_EQ(ReadFile(outside.path() / "folder" / "inner.txt"), "inner");
}

}  // namespace
