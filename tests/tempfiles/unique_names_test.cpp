#include "tempfiles/unique_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_folder.h"

namespace qvmime {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names taken by a file or by a link (dangling or not) are passed over;
// the link is not followed and the new file is written through its handle.
TEST(UniqueNames, ExistingNamesAndLinksArePassedOverWithoutFollowing) {
    ScratchFolder scratch;
    const fs::path base(scratch.path());
    std::ofstream(base / "qv101.TMP") << "someone else's";
    std::error_code noLinks;
    fs::create_symlink(base / "elsewhere", base / "qv102.TMP", noLinks);
    if (noLinks) std::ofstream(base / "qv102.TMP") << "";
    unique_names::FixFirstNumber(0x101);
    WideHeapString path;
    platform::FileHandle file = platform::kInvalidFile;
    const uint32_t code = unique_names::CreateUniqueFile(scratch.path().c_str(), path, &file);
    unique_names::FixFirstNumber(0);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(fs::path(path.text()), base / "qv103.TMP");
    EXPECT_EQ(platform::WriteToFile(file, "body", 4), 0u);
    platform::CloseFile(file);
    EXPECT_EQ(Content(base / "qv103.TMP"), "body");
    EXPECT_EQ(Content(base / "qv101.TMP"), "someone else's");
    EXPECT_FALSE(fs::exists(base / "elsewhere"));

    // Folders have names of their own, without the extension.
    fs::create_directory(base / "qv101");
    WideHeapString folder;
    unique_names::FixFirstNumber(0x101);
    EXPECT_EQ(unique_names::CreateUniqueFolder(scratch.path().c_str(), folder), 0u);
    unique_names::FixFirstNumber(0);
    EXPECT_EQ(fs::path(folder.text()), base / "qv102");
    EXPECT_TRUE(fs::is_directory(base / "qv102"));
}

// A missing folder, or one whose names would be too long, fails with the
// system's codes (a full folder: see the decode tests).
TEST(UniqueNames, FailuresSayWhy) {
    ScratchFolder scratch;
    WideHeapString path;
    platform::FileHandle file = platform::kInvalidFile;
    EXPECT_EQ(unique_names::CreateUniqueFile(scratch.Join(QV_W("missing")).c_str(), path, &file), 3u);
    const testing::WideText deep = scratch.path() + platform::kPathSeparator + testing::WideText(250, 'd');
    EXPECT_EQ(unique_names::CreateUniqueFile(deep.c_str(), path, &file), 206u);
}

}  // namespace
}  // namespace qvmime
