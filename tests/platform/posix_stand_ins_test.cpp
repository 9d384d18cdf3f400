// Behaviour of the Linux stand-ins that has no Windows counterpart to
// compare with: file modes, TMPDIR, the errno table, name exhaustion.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/unique_numbers.h"
#include "support/code_page_calls.h"
#include "support/scratch_folder.h"

namespace qvmime::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::WideText;

constexpr WideChar kPrefix[] = {'q', 'v', 0};

std::string Utf8(const WideText& text) {
    // A UTF-16 unit needs at most three bytes in UTF-8, since a surrogate pair takes four bytes
    // for two units; the extra byte is for the terminator.
    std::string out(text.size() * 3 + 1, '\0');
    const int n = testing::ToNarrow(kAnsiCodePage, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
    // The count includes the terminator, so "/tmp" gives 5 and is cut to 4. A failed conversion
    // gives 0 and ends as an empty string.
    out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return out;
}

TEST(PosixStandIns, ErrnoValuesMapToWindowsCodes) {
    struct Case {
        int error;
        bool parentMissing;
        uint32_t code;
    };
    // ENOENT is the one value listed with both settings of the flag: 2 when the name itself is
    // missing, 3 when its folder is. EEXIST maps to 80 here, although NewFolder reports an
    // existing folder as 183.
    const Case cases[] = {
        {ENOENT, false, 2}, {ENOENT, true, 3},     {EACCES, false, 5},     {EPERM, false, 5},
        {EMFILE, false, 4}, {ENFILE, false, 4},    {EEXIST, false, 80},    {ENOSPC, false, 112},
        {EROFS, false, 19}, {EISDIR, false, 5},    {ENAMETOOLONG, false, 206}, {ENOMEM, false, 8},
        {EIO, false, 31},   {EXDEV, false, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::CodeFromErrno(c.error, c.parentMissing), c.code) << "errno " << c.error;
    }
}

TEST(PosixStandIns, TempFilesAre0600AndFolders0700) {
    ScratchFolder scratch;
    WideChar out[kPathBufferUnits] = {};
    ASSERT_EQ(0u, MakeTempFileName(scratch.path().c_str(), kPrefix, out));
    // The mask keeps the nine read, write and execute bits, and the comparison is exact, so a bit
    // granted to the group or to others fails the test.
    EXPECT_EQ(fs::status(Utf8(out)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const WideText folder = scratch.Join(QV_W("sub"));
    ASSERT_EQ(0u, NewFolder(folder.c_str()));
    EXPECT_EQ(fs::status(Utf8(folder)).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(PosixStandIns, TempDirectoryFollowsTmpdir) {
    ScratchFolder scratch;
    const char* old = std::getenv("TMPDIR");
    // Copied into a string because the setenv and unsetenv calls below may invalidate the pointer
    // from getenv.
    const std::string saved = old != nullptr ? old : "";
    setenv("TMPDIR", Utf8(scratch.path()).c_str(), 1);
    WideChar dir[kPathBufferUnits] = {};
    GetTempDirectory(dir);
    EXPECT_EQ(WideText(dir), scratch.path() + u"/");
    unsetenv("TMPDIR");
    GetTempDirectory(dir);
    EXPECT_EQ(WideText(dir), u"/tmp/");
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (old != nullptr) setenv("TMPDIR", saved.c_str(), 1);
}

TEST(PosixStandIns, LinkReadsAsReparsePointAndIsRemovedItself) {
    ScratchFolder scratch;
    const WideText target = scratch.Join(u"target");
    const WideText link = scratch.Join(u"link");
    ASSERT_EQ(0u, NewFolder(target.c_str()));
    // The file makes a followed link visible: it would be gone if the removal worked on the
    // target's contents.
    ASSERT_TRUE(ScratchFolder::WriteFile(target + u"/kept.txt", "k"));
    fs::create_directory_symlink(Utf8(target), Utf8(link));
    const uint32_t attributes = GetPathAttributes(link.c_str());
    EXPECT_NE(attributes & kAttributeReparsePoint, 0u);
    // A link to a folder carries both bits, so code that walks folders must test for the reparse
    // point before it descends.
    EXPECT_NE(attributes & kAttributeDirectory, 0u);
    EXPECT_EQ(0u, ClearReadOnly(link.c_str()));
    EXPECT_EQ(0u, RemoveFolder(link.c_str()));
    EXPECT_FALSE(ScratchFolder::Exists(link));
    EXPECT_TRUE(ScratchFolder::Exists(target + u"/kept.txt"));
}

TEST(PosixStandIns, TempFileNamePassesOverExistingFilesAndLinks) {
    ScratchFolder scratch;
    const std::string base = Utf8(scratch.path());
    // Numbers 101 and 102 are taken, one by a file and one by a link, so a search that starts at
    // 0x101 must end at 103.
    std::ofstream(base + "/qv101.TMP") << "someone else's";
    fs::create_symlink(base + "/elsewhere", base + "/qv102.TMP");  // dangling: O_EXCL must not follow it
    platform::posix::FixFirstUniqueNumber(0x101);
    WideChar out[kPathBufferUnits] = {};
    const bool made = MakeTempFileName(scratch.path().c_str(), kPrefix, out) == 0;
    // Reset before the ASSERT, which leaves the test on failure and would otherwise keep the fixed
    // start for later tests.
    platform::posix::FixFirstUniqueNumber(0);
    ASSERT_TRUE(made);
    EXPECT_EQ(Utf8(out), base + "/qv103.TMP");
    std::ifstream kept(base + "/qv101.TMP");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
    // Creating a file through the dangling link would have made this target appear.
    EXPECT_FALSE(fs::exists(base + "/elsewhere"));
}

TEST(PosixStandIns, TempFileNameFailsWhenEveryNumberIsTaken) {
    ScratchFolder scratch;
    const std::string base = Utf8(scratch.path()) + "/qv";
    char digits[8];
    // Takes all 65535 numbers from 1 to FFFF, written without leading zeros as the names have
    // them. Each stream is a temporary, so its file is closed at once and descriptors do not pile
    // up.
    for (unsigned number = 1; number <= 0xFFFF; ++number) {
        std::snprintf(digits, sizeof digits, "%X", number);
        std::ofstream(base + digits + ".TMP");
    }
    WideChar out[kPathBufferUnits] = {};
    SetLastErrorValue(0);
    // With no number free the call must end with the file-exists code instead of searching
    // forever.
    EXPECT_EQ(MakeTempFileName(scratch.path().c_str(), kPrefix, out), 80u);
    EXPECT_EQ(GetLastErrorValue(), 0u);
    // Frees exactly one number, so the next search has to find it from whatever number it starts
    // at, wrapping round if need be.
    std::remove((base + "7A1.TMP").c_str());
    ASSERT_EQ(0u, MakeTempFileName(scratch.path().c_str(), kPrefix, out));
    EXPECT_EQ(Utf8(out), base + "7A1.TMP");
}

}  // namespace
}  // namespace qvmime::platform

#endif  // _WIN32
