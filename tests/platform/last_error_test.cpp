/*
 * Checks that platform calls leave the thread's last-error value untouched, both when they succeed
 * and when they fail. Each of the two tests is a table of small functions run by one loop: set a
 * mark, make the calls, then compare the value with the mark. Failures are reported through return
 * codes, so the second table also lists the code each call must give. A new platform operation is
 * covered by adding a row to the fitting table.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/charset_service.h"
#include "platform/content_type_registry.h"
#include "platform/platform.h"
#include "support/code_page_calls.h"
#include "support/scratch_folder.h"

namespace qvmime::platform {
namespace {

using testing::ScratchFolder;
using testing::WideText;

// Not 0, so that a call which clears the value is noticed as well as one which stores an error.
constexpr uint32_t kMark = 0x5EED;

// The library's internal operations leave the thread's last-error value
// alone when they succeed; the system calls under them may not.
TEST(LastErrorValue, SuccessfulPlatformCallsLeaveItAlone) {
    ScratchFolder scratch;
    const WideText existing = scratch.Join(QV_W("existing.txt"));
    ASSERT_TRUE(ScratchFolder::WriteFile(existing, "old"));
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything; the
        // scratch folder and the path reach them as arguments.
        bool (*call)(const ScratchFolder&, const WideText&);
    };
    const Case cases[] = {
        {"create a new file and write it",
         [](const ScratchFolder& s, const WideText&) {
             FileHandle file = kInvalidFile;
             if (CreateFileForWrite(s.Join(QV_W("new.txt")).c_str(), &file) != 0) return false;
             // The results are stored instead of returned at once, so that the file is closed on
             // the failing path too.
             const bool written = WriteToFile(file, "abc", 3) == 0;
             uint64_t size = 0;
             const bool sized = GetSizeOfFile(file, &size) == 0 && size == 3;
             CloseFile(file);
             return written && sized;
         }},
        {"truncate an existing file",
         [](const ScratchFolder&, const WideText& path) {
             FileHandle file = kInvalidFile;
             // The path is the existing.txt written at the top of the test, so this takes the
             // branch for a file that is already there.
             if (CreateFileForWrite(path.c_str(), &file) != 0) return false;
             CloseFile(file);
             return true;
         }},
        {"make, list and remove a folder",
         [](const ScratchFolder& s, const WideText&) {
             const WideText folder = s.Join(QV_W("sub"));
             if (NewFolder(folder.c_str()) != 0) return false;
             const bool isFolder = (GetPathAttributes(folder.c_str()) & kAttributeDirectory) != 0;
             FolderListing listing;
             WideChar name[kPathBufferUnits];
             uint32_t attributes = 0;
             int entries = 0;
             if (listing.Open(folder.c_str()) == 0) {
                 while (listing.Next(name, kPathBufferUnits, &attributes) == 0) ++entries;
             }
             // Any count passes this test; the listing is run for its effect on the last-error
             // value, not for its contents.
             return isFolder && RemoveFolder(folder.c_str()) == 0 && entries >= 0;
         }},
        {"temporary names",
         [](const ScratchFolder& s, const WideText&) {
             WideChar dir[kPathBufferUnits];
             WideChar out[kPathBufferUnits];
             const WideChar prefix[] = {'q', 'v', 0};
             // The order matters: MakeTempFileName creates the file that ClearReadOnly and
             // RemoveFile then work on, and && stops at the first call that fails.
             return GetTempDirectory(dir) > 0 && MakeTempFileName(s.path().c_str(), prefix, out) == 0 &&
                    ClearReadOnly(out) == 0 && RemoveFile(out) == 0;
         }},
        {"code pages and string blocks",
         [](const ScratchFolder&, const WideText&) {
             WideChar wide[8];
             char narrow[8];
             void* block = AllocZeroed(16);
             FreeBlock(block);
             // A length of -1 means the text ends at its zero, which is converted and counted too:
             // three letters plus the terminator make 4. The second conversion reads what the
             // first one wrote.
             return block != nullptr && testing::ToWide(kAnsiCodePage, "abc", -1, wide, 8) == 4 &&
                    testing::ToNarrow(kAnsiCodePage, wide, -1, narrow, 8) == 4 && IsKnownCodePage(65001) &&
                    IsReadable(wide, sizeof wide);
         }},
        {"the character-set service and the content-type table",
         [](const ScratchFolder&, const WideText&) {
             WideChar name[64] = {};
             uint32_t codePage = 0;
             // Answered or not, the table is asked and the key let go.
             const ContentTypeKey key = OpenContentTypeKey(".txt");
             char type[64];
             static_cast<void>(ReadContentType(key, type, sizeof type));
             CloseContentTypeKey(key);
             // Takes an extension that should have no entry through the same open and close, so
             // the path for a missing key is covered as well.
             CloseContentTypeKey(OpenContentTypeKey(".no-such-extension"));
             // Asks in both directions: from code page 65001 to a charset name, and from the name
             // "utf-8" back to 65001.
             return HeaderCharsetOfCodePage(65001, name) && InternetEncodingOfCharset(QV_W("utf-8"), &codePage) &&
                    codePage == 65001;
         }},
    };
    for (const Case& c : cases) {
        // Set again for each case, so a call that disturbs the value fails its own row and not the
        // rows after it.
        SetLastErrorValue(kMark);
        EXPECT_TRUE(c.call(scratch, existing)) << c.what;
        EXPECT_EQ(GetLastErrorValue(), kMark) << c.what;
    }
}

// A failing service returns its code and leaves the thread's value alone as
// well: only the exports set it.
TEST(LastErrorValue, FailingPlatformCallsReturnTheirCodeAndLeaveItAlone) {
    ScratchFolder scratch;
    const WideText missing = scratch.Join(QV_W("missing"));
    // Two kinds of absence are needed: a missing last component gives 2, while a missing folder on
    // the way to it gives 3.
    const WideText inMissing = missing + kPathSeparator + QV_W("file.txt");
    struct Case {
        const char* what;
        uint32_t code;  // 0: any code but 0 (the two systems differ)
        uint32_t (*call)(const WideText& missing, const WideText& inMissing);
    };
    const Case cases[] = {
        {"open a missing file", 2,
         [](const WideText& path, const WideText&) {
             FileHandle file = kInvalidFile;
             std::string narrow;
             for (const WideChar unit : path) narrow.push_back(static_cast<char>(unit));  // ASCII scratch paths
             return OpenFileForRead(narrow.c_str(), &file);
         }},
        {"create a file in a missing folder", 3,
         [](const WideText&, const WideText& path) {
             FileHandle file = kInvalidFile;
             return CreateFileForWrite(path.c_str(), &file);
         }},
        {"make a folder in a missing folder", 3, [](const WideText&, const WideText& path) { return NewFolder(path.c_str()); }},
        {"remove a missing file", 2, [](const WideText& path, const WideText&) { return RemoveFile(path.c_str()); }},
        {"list a missing folder", 0,
         [](const WideText& path, const WideText&) {
             FolderListing listing;
             return listing.Open(path.c_str());
         }},
        {"convert into too small an output", 122,
         [](const WideText&, const WideText&) {
             WideChar wide[2];
             int units = 0;
             // "abc" with its terminator needs 4 units and only 2 are offered, so the call must
             // give 122, the insufficient-buffer code.
             return MultiByteToWide(kAnsiCodePage, "abc", -1, wide, 2, &units);
         }},
        {"convert from an unknown code page", 87,
         [](const WideText&, const WideText&) {
             char narrow[8];
             int bytes = 0;
             // The output is large enough for "a" and its terminator, so the unknown page 12345 is
             // the only reason to fail.
             return WideToMultiByte(12345, QV_W("a"), -1, narrow, 8, &bytes);
         }},
    };
    for (const Case& c : cases) {
        SetLastErrorValue(kMark);
        // Kept in a variable so that the call is made once, whichever of the two comparisons
        // applies.
        const uint32_t code = c.call(missing, inMissing);
        if (c.code == 0) {
            EXPECT_NE(code, 0u) << c.what;
        } else {
            EXPECT_EQ(code, c.code) << c.what;
        }
        EXPECT_EQ(GetLastErrorValue(), kMark) << c.what;
    }
}

}  // namespace
}  // namespace qvmime::platform
