/*
 * Checks the platform's file calls against real files, each test in a ScratchFolder of its own.
 * The calls return 0 or a Windows error code and hand the handle back through a pointer. Files are
 * created by wide path but opened for reading by a path in the ANSI code page, so NarrowPath
 * converts between the two.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/code_page_calls.h"
#include "support/scratch_folder.h"

namespace qvmime::platform {
namespace {

using testing::ScratchFolder;
using testing::WideText;

// Windows error numbers, which the tests expect on every platform.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kFileExists = 80;

// The length of -1 makes the size include the terminator, so the string is first one character too
// long and pop_back removes the NUL.
std::string NarrowPath(const WideText& path) {
    const int size = testing::ToNarrow(kAnsiCodePage, path.c_str(), -1, nullptr, 0);
    std::string out(static_cast<size_t>(size), '\0');
    testing::ToNarrow(kAnsiCodePage, path.c_str(), -1, out.data(), size);
    out.pop_back();
    return out;
}

TEST(Files, WrittenBytesReadBackWithTheirSize) {
    ScratchFolder scratch;
    const WideText path = scratch.Join(QV_W("data.bin"));
    FileHandle file = kInvalidFile;
    ASSERT_EQ(CreateFileForWrite(path.c_str(), &file), 0u);
    // The length is given because the content has a NUL in its middle: 3 + 1 + 3 + 2 = 9 bytes.
    // The CR LF at the end shows that line ends are stored untranslated.
    const std::string content("one\0two\r\n", 9);
    EXPECT_EQ(WriteToFile(file, content.data(), 4), 0u);
    EXPECT_EQ(WriteToFile(file, content.data() + 4, 5), 0u);
    // Writing nothing from a null pointer succeeds and leaves the size at 9.
    EXPECT_EQ(WriteToFile(file, nullptr, 0), 0u);
    CloseFile(file);

    ASSERT_EQ(OpenFileForRead(NarrowPath(path).c_str(), &file), 0u);
    uint64_t size = 0;
    EXPECT_EQ(GetSizeOfFile(file, &size), 0u);
    EXPECT_EQ(size, 9u);
    char buffer[16] = {};
    uint32_t read = 0;
    EXPECT_EQ(ReadFromFile(file, buffer, sizeof buffer, &read), 0u);
    EXPECT_EQ(std::string(buffer, read), content);
    // At the end of the file a read succeeds with a count of 0; it is not an error.
    EXPECT_EQ(ReadFromFile(file, buffer, sizeof buffer, &read), 0u);
    EXPECT_EQ(read, 0u);
    CloseFile(file);
}

TEST(Files, CreateTruncatesAnExistingFile) {
    ScratchFolder scratch;
    const WideText path = scratch.Join(QV_W("old.txt"));
    ASSERT_TRUE(ScratchFolder::WriteFile(path, "a longer old content"));
    // Shorter than the first content on purpose: without truncation the size would remain 20
    // instead of 3.
    ASSERT_TRUE(ScratchFolder::WriteFile(path, "new"));
    FileHandle file = kInvalidFile;
    ASSERT_EQ(OpenFileForRead(NarrowPath(path).c_str(), &file), 0u);
    uint64_t size = 0;
    EXPECT_EQ(GetSizeOfFile(file, &size), 0u);
    EXPECT_EQ(size, 3u);
    CloseFile(file);
}

// Everything from the file's position to its end, in small reads.
std::string ReadToEnd(FileHandle file) {
    std::string text;
    // Smaller than the contents read, so the 12 bytes below arrive as 5, 5 and 2 before the empty
    // read that ends the loop. A failing read ends it as well.
    char buffer[5];
    uint32_t read = 0;
    while (ReadFromFile(file, buffer, sizeof buffer, &read) == 0 && read > 0) text.append(buffer, read);
    return text;
}

TEST(Files, ScratchFileReadsBackThroughItsOwnHandleAndGoesWhenClosed) {
    const std::string content("first\0second", 12);
    ScratchFolder scratch;
    const WideText path = scratch.Join(QV_W("scratch.tmp"));
    FileHandle file = kInvalidFile;
    ASSERT_EQ(CreateScratchFile(path.c_str(), &file), 0u);
    ASSERT_EQ(WriteToFile(file, content.data(), static_cast<uint32_t>(content.size())), 0u);
    EXPECT_EQ(ReadToEnd(file), "") << "read from where the writes ended";
    // The second pass shows that reading to the end uses nothing up and that rewinding works more
    // than once.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(RewindFile(file), 0u);
        EXPECT_EQ(ReadToEnd(file), content) << "pass " << pass;
    }
    CloseFile(file);
    EXPECT_FALSE(ScratchFolder::Exists(path));

    // Like CreateNewFile, it takes no existing name and leaves that file be.
    const WideText taken = scratch.Join(QV_W("taken.txt"));
    ASSERT_TRUE(ScratchFolder::WriteFile(taken, "kept"));
    // Reset so that the check after the failing call can show that no handle was stored.
    file = kInvalidFile;
    EXPECT_EQ(CreateScratchFile(taken.c_str(), &file), kFileExists);
    EXPECT_EQ(file, kInvalidFile);
    ASSERT_EQ(OpenFileForRead(NarrowPath(taken).c_str(), &file), 0u);
    EXPECT_EQ(ReadToEnd(file), "kept");
    CloseFile(file);
}

TEST(Files, FailuresReportTheWindowsCodes) {
    ScratchFolder scratch;
    FileHandle file = kInvalidFile;
    // A missing file and a missing folder on the way to it have different codes, 2 and 3.
    EXPECT_EQ(OpenFileForRead(NarrowPath(scratch.Join(QV_W("missing.txt"))).c_str(), &file), kFileNotFound);
    EXPECT_EQ(OpenFileForRead(NarrowPath(scratch.Join(QV_W("no-folder/missing.txt"))).c_str(), &file),
              kPathNotFound);
    // The folder itself exists but cannot be opened as a file, which reports 5 both here and when
    // creating.
    EXPECT_EQ(OpenFileForRead(NarrowPath(scratch.path()).c_str(), &file), kAccessDenied);
    WideText inMissingFolder = scratch.Join(QV_W("no-folder"));
    inMissingFolder += kPathSeparator;
    inMissingFolder += QV_W("new.txt");
    EXPECT_EQ(CreateFileForWrite(inMissingFolder.c_str(), &file), kPathNotFound);
    EXPECT_EQ(CreateFileForWrite(scratch.path().c_str(), &file), kAccessDenied);
    // Still the initial value after all five failures, so a failing call leaves the caller's
    // handle alone.
    EXPECT_EQ(file, kInvalidFile);
}

}  // namespace
}  // namespace qvmime::platform
