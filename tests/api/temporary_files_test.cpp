// What decoding into files leaves on disk: an entity's own folder under the
// temporary directory goes with the entity, whatever it held; a folder the
// caller named keeps its files; a link planted in an entity's folder goes
// without its target being touched.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api_test_support.h"
#include "support/folder_watch_posix.h"

using namespace qvmime_test;
#ifdef QVMIME_TEST_FOLDER_WATCH
using qvmime_test_files::FolderWatch;
#endif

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

// A message of count parts whose bodies a sender chose.
std::string ManyParts(int count) {
    std::string message = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < count; ++i) message += "--b\r\nContent-Type: text/plain\r\n\r\nsender's body\r\n";
    return message + "--b--\r\n";
}

// Whoever may write the caller's folder swaps every body file for a link
// to a file of their choice as soon as it appears: on Linux the moment the
// kernel says it was made (the newest one, so the swapper never falls
// behind), elsewhere when a listing shows it. The library writes each body
// through the handle that created the file, so the link's target is never
// written, however the swaps fall. A library that opened the file again by
// its path would have the target written in most rounds.
TEST(TemporaryFiles, BodyFilesSwappedForLinksNeverWriteTheLinksTarget) {
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    const fs::path victim = scratch.path() / "victim.txt";
    const fs::path folder = scratch.path() / "spool";
    fs::create_directories(folder);
    WriteFile(victim, "victim");
    std::error_code failed;
    fs::create_symlink(victim, scratch.path() / "probe", failed);
    if (failed) GTEST_SKIP() << "no symbolic links here: " << failed.message();
#ifdef _WIN32
    constexpr int kParts = 100;
    constexpr int kRounds = 1;
#else
    constexpr int kParts = 1000;
    constexpr int kRounds = 20;
#endif
    const std::string message = ManyParts(kParts);
    // Links are made ahead, so that a swap is one rename.
    std::vector<fs::path> links;
    for (int i = 0; i < kParts * kRounds + 16; ++i) {
        links.push_back(scratch.path() / ("link" + std::to_string(i)));
        fs::create_symlink(victim, links.back(), failed);
        ASSERT_FALSE(failed) << failed.message();
    }
    std::atomic<bool> done{false};
    std::atomic<size_t> used{0};
    std::atomic<int> swaps{0};
#ifdef QVMIME_TEST_FOLDER_WATCH
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.watching());
    const auto newBodyFiles = [&] {
        const std::vector<FolderWatch::Event> events = watch.Take(0);
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if ((it->kinds & FolderWatch::kCreated) != 0) return std::vector<fs::path>{folder / it->name};
        }
        return std::vector<fs::path>();
    };
    constexpr int kSwappers = 1;
#else
    const auto newBodyFiles = [&] {
        std::vector<fs::path> made;
        std::error_code ignored;
        for (auto it = fs::directory_iterator(folder, ignored); it != fs::directory_iterator(); it.increment(ignored)) {
            if (it->path().extension() == ".TMP" && !fs::is_symlink(it->symlink_status(ignored))) {
                made.push_back(it->path());
            }
        }
        return made;
    };
    constexpr int kSwappers = 2;
#endif
    const auto swapper = [&] {
        std::vector<fs::path> previous;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done.load() && std::chrono::steady_clock::now() < deadline) {
            std::vector<fs::path> current = newBodyFiles();
            for (const fs::path& name : current) {
                const size_t link = used++;
                if (link >= links.size()) break;
                std::error_code ignored;
                fs::rename(links[link], name, ignored);
                if (!ignored) ++swaps;
            }
            // What one pass swapped goes in the next, so that the folder
            // stays small and each listing quick.
            std::error_code ignored;
            for (const fs::path& old : previous) fs::remove(old, ignored);
            previous = std::move(current);
        }
    };
    std::vector<std::thread> swappers;
    for (int i = 0; i < kSwappers; ++i) swappers.emplace_back(swapper);
    for (int round = 0; round < kRounds && ReadFile(victim) == "victim"; ++round) {
        Entity entity;
        EXPECT_EQ(QVMIMEDecodeMessageToFile(entity, folder.string().c_str()), 1);
        QVMIMEDecodeMessageFromBuffer(entity, message.data(), static_cast<QVMIME_U32>(message.size()));
    }
    done = true;
    for (std::thread& thread : swappers) thread.join();
    EXPECT_EQ(ReadFile(victim), "victim") << swaps.load() << " swaps";
}

#ifdef QVMIME_TEST_FOLDER_WATCH
// A body file is opened once, by the exclusive create that made it: a
// second open by its path is what a link put there meanwhile would redirect.
TEST(TemporaryFiles, EachBodyFileIsOpenedOnlyByTheCreateThatMadeIt) {
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    const fs::path folder = scratch.path() / "spool";
    fs::create_directories(folder);
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.watching());
    {
        Entity entity;
        ASSERT_EQ(QVMIMEDecodeMessageToFile(entity, folder.string().c_str()), 1);
        ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(entity, kTwoParts, sizeof kTwoParts - 1), 1);
    }
    std::map<std::string, int> opens;
    for (const FolderWatch::Event& event : watch.Take(0)) {
        if ((event.kinds & FolderWatch::kCreated) != 0) opens.emplace(event.name, 0);
        if ((event.kinds & FolderWatch::kOpened) != 0) ++opens[event.name];
    }
    ASSERT_TRUE(watch.complete());
    EXPECT_EQ(opens.size(), 2u);
    for (const auto& [name, count] : opens) EXPECT_EQ(count, 1) << name;
}
#else
TEST(TemporaryFiles, EachBodyFileIsOpenedOnlyByTheCreateThatMadeIt) {
    GTEST_SKIP() << "watching a folder's opens needs Linux's inotify";
}
#endif

#ifndef _WIN32
// A folder in which every body-file name is taken refuses the decode with a
// code that says so, at once and without writing anything; one nearly full
// still takes bodies.
TEST(TemporaryFiles, AFolderWithoutFreeNamesFailsTheDecodeWithItsOwnCode) {
    ScratchFolder scratch;
    char name[16];
    for (unsigned number = 1; number <= 0xFFFF; ++number) {
        std::snprintf(name, sizeof name, "qv%X.TMP", number);
        WriteFile(scratch.path() / name, "");
    }
    Entity entity;
    ASSERT_EQ(QVMIMEDecodeMessageToFile(entity, scratch.path().string().c_str()), 1);
    EXPECT_EQ(QVMIMEDecodeMessageFromBuffer(entity, kTwoParts, sizeof kTwoParts - 1), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_FILE_NAME);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        ++files;
        EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u) << entry.path();
    }
    EXPECT_EQ(files, 0xFFFFu);

    // With the highest tenth of the names free again, the others one planted
    // block, every decode still finds names: the tries are spread over all
    // numbers, not spent in runs inside the block.
    for (unsigned number = 0xFFFF - 0xFFFF / 10; number <= 0xFFFF; ++number) {
        std::snprintf(name, sizeof name, "qv%X.TMP", number);
        std::filesystem::remove(scratch.path() / name);
    }
    for (int decode = 0; decode < 20; ++decode) {
        Entity more;
        ASSERT_EQ(QVMIMEDecodeMessageToFile(more, scratch.path().string().c_str()), 1);
        EXPECT_EQ(QVMIMEDecodeMessageFromBuffer(more, kTwoParts, sizeof kTwoParts - 1), 1) << decode;
    }
}
#endif

}  // namespace
