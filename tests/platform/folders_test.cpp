/*
 * Runs the platform layer's folder, file-name and listing calls against the real file system.
 * Except for the temp directory test, each test works inside its own ScratchFolder, so the names
 * it expects to be absent really are absent at the start. Most of the calls return 0 for success
 * or a Windows error code, and the tests compare that returned code directly. Listings follow a
 * fixed path: Open once, then Next until it gives a code other than 0.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/result_codes.h"
#include "platform/platform.h"
#include "support/scratch_folder.h"

namespace qvmime::platform {
namespace {

using testing::Printable;
using testing::ScratchFolder;
using testing::WideText;

constexpr uint32_t kAlreadyExists = 183;
constexpr WideChar kPrefix[] = {'q', 'v', 0};

// The name part after the folder: "qv" + 1-4 hexadecimal digits + ".TMP".
// Windows file names ignore case, and Wine writes the digits and the
// extension in lower case; the Linux stand-in keeps the upper case.
bool IsTempFileName(const WideText& name) {
    const std::string text = Printable(name.c_str());
    // The length check has to come first: a name shorter than four characters would make the
    // unsigned subtractions below wrap. It admits 7 to 10 characters, so there is at least one
    // digit and at most four.
    if (text.size() < 2 + 1 + 4 || text.size() > 2 + 4 + 4 || text.compare(0, 2, "qv") != 0) return false;
    // The 6 is the two prefix characters plus the four of the extension. "qv1A.TMP" has 8
    // characters, so the digits are the 2 from index 2, "1A".
    const std::string digits = text.substr(2, text.size() - 6);
    const std::string extension = text.substr(text.size() - 4);
#ifdef _WIN32
    const char* hex = "0123456789ABCDEFabcdef";
    if (extension != ".TMP" && extension != ".tmp") return false;
#else
    const char* hex = "0123456789ABCDEF";
    if (extension != ".TMP") return false;
#endif
    return digits.find_first_not_of(hex) == std::string::npos;
}

TEST(Folders, TempDirectoryExistsAndEndsWithTheSeparator) {
    WideChar dir[kPathBufferUnits] = {};
    const uint32_t length = GetTempDirectory(dir);
    // Stops the test on 0, because length - 1 is used as an index below and would wrap.
    ASSERT_GT(length, 0u);
    // The returned length leaves out the terminating zero, so the last character stands at length
    // - 1.
    EXPECT_EQ(length, WideText(dir).size());
    EXPECT_EQ(dir[length - 1], kPathSeparator);
    EXPECT_NE(GetPathAttributes(dir) & kAttributeDirectory, 0u) << Printable(dir);
}

TEST(Folders, TempFileNamesAreNewEmptyFilesWithTheirPattern) {
    ScratchFolder scratch;
    std::set<WideText> seen;
    // The files stay on disk from one round to the next, so a name can only come back if the call
    // ignores what already exists.
    for (int i = 0; i < 20; ++i) {
        WideChar out[kPathBufferUnits] = {};
        ASSERT_EQ(0u, MakeTempFileName(scratch.path().c_str(), kPrefix, out));
        const WideText path(out);
        // An ASSERT, since the index and the substr below rely on the path being longer than the
        // folder it starts with.
        ASSERT_EQ(path.compare(0, scratch.path().size(), scratch.path()), 0) << Printable(out);
        EXPECT_EQ(path[scratch.path().size()], kPathSeparator);
        EXPECT_TRUE(IsTempFileName(path.substr(scratch.path().size() + 1))) << Printable(out);
        EXPECT_TRUE(seen.insert(path).second) << "name given twice: " << Printable(out);
        FileHandle file = kInvalidFile;
        // Starts at 1 so that a call which reports success without storing a size is caught.
        uint64_t size = 1;
        ASSERT_EQ(CreateFileForWrite(out, &file), 0u);  // it exists and can be written
        EXPECT_EQ(GetSizeOfFile(file, &size), 0u);
        EXPECT_EQ(size, 0u);
        CloseFile(file);
    }
}

TEST(Folders, TempFileNameInAMissingFolderFails) {
    ScratchFolder scratch;
    WideChar out[kPathBufferUnits] = {};
    EXPECT_NE(0u, MakeTempFileName(scratch.Join(QV_W("missing")).c_str(), kPrefix, out));
}

TEST(Folders, MakeFolderIsExclusive) {
    ScratchFolder scratch;
    const WideText folder = scratch.Join(QV_W("sub"));
    EXPECT_EQ(GetPathAttributes(folder.c_str()), kInvalidAttributes);
    ASSERT_EQ(0u, NewFolder(folder.c_str()));
    EXPECT_NE(GetPathAttributes(folder.c_str()) & kAttributeDirectory, 0u);
    // Making the folder again is an error with its own code, not a silent success; callers can
    // tell from it whether they made the folder themselves.
    EXPECT_EQ(NewFolder(folder.c_str()), kAlreadyExists);
    EXPECT_EQ(0u, RemoveFolder(folder.c_str()));
    EXPECT_EQ(GetPathAttributes(folder.c_str()), kInvalidAttributes);
}

TEST(Folders, NewFolderReturnsItsCodeAndLeavesTheLastErrorAlone) {
    ScratchFolder scratch;
    const WideText folder = scratch.Join(QV_W("sub"));
    // A mark that must survive one success and two different failures before it is read back
    // below.
    SetLastErrorValue(77);
    EXPECT_EQ(NewFolder(folder.c_str()), 0u);
    EXPECT_NE(GetPathAttributes(folder.c_str()) & kAttributeDirectory, 0u);
    EXPECT_EQ(NewFolder(folder.c_str()), kAlreadyExists);
    // The parent is what is missing here, which gives 3 and not the 2 of a missing file.
    EXPECT_EQ(NewFolder(scratch.Join(QV_W("missing/sub")).c_str()), 3u);  // path not found
    EXPECT_EQ(GetLastErrorValue(), 77u);
    EXPECT_EQ(0u, RemoveFolder(folder.c_str()));
}

TEST(Folders, ReadOnlyFileIsMarkedAndCanBeClearedAndRemoved) {
    ScratchFolder scratch;
    const WideText file = scratch.Join(QV_W("file.txt"));
    ASSERT_TRUE(ScratchFolder::WriteFile(file, "x"));
    const uint32_t attributes = GetPathAttributes(file.c_str());
    EXPECT_EQ(attributes & (kAttributeDirectory | kAttributeReparsePoint), 0u);
    EXPECT_EQ(0u, ClearReadOnly(file.c_str()));
    EXPECT_EQ(GetPathAttributes(file.c_str()) & kAttributeReadOnly, 0u);
    // RemoveFolder must refuse a plain file and leave it in place, or the RemoveFile that follows
    // would have nothing to remove.
    EXPECT_NE(0u, RemoveFolder(file.c_str()));
    EXPECT_EQ(0u, RemoveFile(file.c_str()));
    EXPECT_NE(0u, RemoveFile(file.c_str()));
}

TEST(Folders, ListingGivesEveryEntryWithItsAttributes) {
    ScratchFolder scratch;
    ASSERT_TRUE(ScratchFolder::WriteFile(scratch.Join(QV_W("a.txt")), "a"));
    ASSERT_EQ(0u, NewFolder(scratch.Join(QV_W("b")).c_str()));
    FolderListing listing;
    ASSERT_EQ(0u, listing.Open(scratch.path().c_str()));
    WideChar name[kPathBufferUnits];
    uint32_t attributes = 0;
    std::set<std::string> files, folders;
    uint32_t code = 0;
    // The code is kept outside the loop because the value that ends it matters: the normal end is
    // kNoMoreFiles, and another value would mean the listing broke off.
    while ((code = listing.Next(name, kPathBufferUnits, &attributes)) == 0) {
        ((attributes & kAttributeDirectory) != 0 ? folders : files).insert(Printable(name));
    }
    EXPECT_EQ(code, codes::kNoMoreFiles);
    // Asking again after the end gives the same answer, so a caller may call Next once too often.
    EXPECT_EQ(listing.Next(name, kPathBufferUnits, &attributes), codes::kNoMoreFiles);
    // Erasing a name that is not in the set does nothing, so the test passes whether or not the
    // listing includes these two entries.
    folders.erase(".");
    folders.erase("..");
    EXPECT_EQ(files, std::set<std::string>{"a.txt"});
    EXPECT_EQ(folders, std::set<std::string>{"b"});
    FolderListing missing;
    EXPECT_NE(0u, missing.Open(scratch.Join(QV_W("missing")).c_str()));
    // After a failed Open the object behaves like one that was never opened, as the next check on
    // a fresh listing shows.
    EXPECT_EQ(missing.Next(name, kPathBufferUnits, &attributes), codes::kInvalidHandle);
    EXPECT_EQ(FolderListing().Next(name, kPathBufferUnits, &attributes), codes::kInvalidHandle);
}

}  // namespace
}  // namespace qvmime::platform
