/*
 * Checks who makes and who deletes the folder behind a TemporaryFolder. One built without a path
 * generates a folder under the temporary directory when it is first needed and deletes it with its
 * contents; one given a path uses that path and deletes it only if told that it owns it; a sharer
 * uses another's folder and never deletes it. Most tests let the object die in an inner block and
 * look at the disk afterwards. The Linux tests redirect TMPDIR, which must happen before the
 * folder is generated and be undone before the next test.
 */
#include "tempfiles/temporary_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "tempfiles/path_routines.h"
#include "tempfiles/unique_names.h"

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <fstream>
#endif

namespace qvmime {
namespace {

using testing::Printable;
using testing::ScratchFolder;
using testing::WideText;

WideText TempDirectory() {
    WideChar dir[platform::kPathBufferUnits] = {};
    platform::GetTempDirectory(dir);
    return dir;
}

// "qv" followed by one to four hexadecimal digits (upper case on Linux;
// Wine's names are lower case, and Windows names ignore case).
// A new body file of the folder, closed again at once.
bool NewFile(TemporaryFolder& folder, WideHeapString& out) {
    // The file comes back open. It is closed at once because an open file can keep Windows from
    // deleting the folder around it.
    platform::FileHandle file = platform::kInvalidFile;
    if (folder.NewTempFile(out, &file) != 0) return false;
    platform::CloseFile(file);
    return true;
}

// The length limits follow from the form: qv1 has 3 characters and qvFFFF has 6, so qv alone and
// qv10000 are both refused.
bool IsFolderName(const WideText& name) {
    const std::string text = Printable(name.c_str());
    if (text.size() < 3 || text.size() > 6 || text.compare(0, 2, "qv") != 0) return false;
#ifdef _WIN32
    return text.find_first_not_of("0123456789ABCDEFabcdef", 2) == std::string::npos;
#else
    return text.find_first_not_of("0123456789ABCDEF", 2) == std::string::npos;
#endif
}

TEST(TemporaryFolder, GeneratedFolderLivesUnderTheTempDirectoryAndGoesWithItsFiles) {
    // Kept outside the block, since the path is needed after the folder object is gone.
    WideText path;
    {
        TemporaryFolder folder;
        EXPECT_TRUE(folder.IsOwned());
        WideHeapString out;
        EXPECT_TRUE(folder.GetPath(out));
        path = out.text();
        const WideText temp = TempDirectory();
        // Must stop the test on failure: the substr below throws if the path is shorter than the
        // temporary directory. The rest can be compared as a bare name because that directory ends
        // in a separator.
        ASSERT_EQ(path.compare(0, temp.size(), temp), 0) << Printable(path.c_str());
        EXPECT_TRUE(IsFolderName(path.substr(temp.size()))) << Printable(path.c_str());
        EXPECT_TRUE(DirectoryExists(path.c_str()));

        WideHeapString file;
        ASSERT_TRUE(NewFile(folder, file));
        const WideText filePath = file.text();
        EXPECT_EQ(filePath.compare(0, path.size() + 1, path + platform::kPathSeparator), 0);
        EXPECT_TRUE(ScratchFolder::Exists(filePath));
        WideHeapString second;
        ASSERT_TRUE(NewFile(folder, second));
        EXPECT_NE(Printable(second.text()), Printable(file.text()));
        // This file and the subfolder below are not made through the object, yet they have to go
        // with the folder too.
        ASSERT_TRUE(ScratchFolder::WriteFile(path + platform::kPathSeparator + QV_W("body.txt"), "body"));
        ASSERT_TRUE(CreateDirectoryPath((path + platform::kPathSeparator + QV_W("sub")).c_str()));
    }
    EXPECT_FALSE(ScratchFolder::Exists(path)) << Printable(path.c_str());
}

TEST(TemporaryFolder, LiveFoldersNeverShareAName) {
    // Holding every object keeps all 40 folders alive at once; a name may be used again once its
    // folder is gone.
    std::vector<std::unique_ptr<TemporaryFolder>> folders;
    std::set<WideText> paths;
    for (int i = 0; i < 40; ++i) {
        folders.push_back(std::make_unique<TemporaryFolder>());
        // Asking for the path makes the folder, and insert reports false in second if the path was
        // seen before.
        EXPECT_TRUE(paths.insert(folders.back()->path().text()).second);
    }
    for (const WideText& path : paths) EXPECT_TRUE(DirectoryExists(path.c_str()));
    folders.clear();
    for (const WideText& path : paths) EXPECT_FALSE(ScratchFolder::Exists(path));
}

TEST(TemporaryFolder, TakingAPathCreatesNothingAndKeepsAFolderNotOwned) {
    ScratchFolder scratch;
    const WideText missing = scratch.Join(QV_W("never"));
    {
        // Neither the constructor nor the destructor may make the folder that the path names.
        TemporaryFolder shared(missing.c_str(), false);
        EXPECT_FALSE(shared.IsOwned());
        EXPECT_FALSE(ScratchFolder::Exists(missing));
    }
    const WideText kept = scratch.Join(QV_W("kept"));
    ASSERT_EQ(0u, platform::NewFolder(kept.c_str()));
    { TemporaryFolder shared(kept.c_str(), false); }
    EXPECT_TRUE(DirectoryExists(kept.c_str()));
    { TemporaryFolder shared(kept.c_str(), true); }
    EXPECT_FALSE(ScratchFolder::Exists(kept));
}

TEST(TemporaryFolder, SetFolderDeletesTheGeneratedFolderAndLeavesTheCallersFolder) {
    ScratchFolder scratch;
    // Neither a nor b exists yet, so SetFolder has to make both levels.
    const WideText callers = scratch.Join(QV_W("a")) + platform::kPathSeparator + QV_W("b");
    WideText generated;
    {
        TemporaryFolder folder;
        // Reading the path makes the generated folder, which gives SetFolder something to delete;
        // the file written next makes sure that it is not empty.
        generated = folder.path().text();
        ASSERT_TRUE(ScratchFolder::WriteFile(generated + platform::kPathSeparator + QV_W("part.tmp"), "data"));
        EXPECT_TRUE(folder.SetFolder(callers.c_str(), false));
        EXPECT_FALSE(ScratchFolder::Exists(generated));
        EXPECT_TRUE(DirectoryExists(callers.c_str()));
        EXPECT_FALSE(folder.IsOwned());
        WideHeapString file;
        ASSERT_TRUE(NewFile(folder, file));
    }
    EXPECT_TRUE(DirectoryExists(callers.c_str()));

    TemporaryFolder folder(callers.c_str(), false);
    // A null path asks for a newly generated folder in place of the caller's.
    EXPECT_TRUE(folder.SetFolder(nullptr, true));
    EXPECT_TRUE(folder.IsOwned());
    EXPECT_TRUE(DirectoryExists(folder.path().text()));
    EXPECT_TRUE(DirectoryExists(callers.c_str()));  // not owned: not deleted
}

#ifndef _WIN32
// Names whose folders exist already are passed over: the existing folders
// and their files stay untouched, and no held name is left behind.
TEST(TemporaryFolder, GeneratedFolderIsNeverAnExistingOne) {
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    const fs::path base(scratch.path());
    for (const char* name : {"qv101", "qv102", "qv103"}) {
        fs::create_directory(base / name);
        std::ofstream(base / name / "marker.txt") << "marker";
    }
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the text that getenv returned.
    const std::string saved = old != nullptr ? old : "";
    setenv("TMPDIR", base.c_str(), 1);
    // Numbering starts at qv101. That name and the next two are taken, so the first folder is
    // qv104 and the one after it qv105.
    unique_names::FixFirstNumber(0x101);
    fs::path made;
    {
        TemporaryFolder folder;
        made = fs::path(folder.path().text());
        EXPECT_EQ(made, base / "qv104");
        EXPECT_TRUE(fs::is_empty(made));
        TemporaryFolder next;
        EXPECT_EQ(fs::path(next.path().text()), base / "qv105");
    }
    unique_names::FixFirstNumber(0);
    // TMPDIR belongs to the whole process. One that was not set is removed again, not left as an
    // empty value.
    if (old != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_FALSE(fs::exists(made));
    for (const char* name : {"qv101", "qv102", "qv103"}) EXPECT_TRUE(fs::exists(base / name / "marker.txt")) << name;
    for (const auto& entry : fs::directory_iterator(base)) {
        EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
    }
}

// Points the system's temporary directory at a folder while it lives.
class TempDirectoryOverride {
public:
    explicit TempDirectoryOverride(const std::string& path) {
        const char* old = std::getenv("TMPDIR");
        // Remembers whether the variable was set at all, as an empty saved_ alone could mean
        // either case.
        hadOld_ = old != nullptr;
        if (hadOld_) saved_ = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TempDirectoryOverride() {
        if (hadOld_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    bool hadOld_ = false;
    std::string saved_;
};

// A generated folder is made on first need only; a folder that shares it
// before then makes it for its owner, which alone deletes it, and a sharer
// whose owner went before any need has no folder at all.
TEST(TemporaryFolder, GeneratedFolderIsMadeOnFirstNeedAndSharedWithItsOwner) {
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    const fs::path base(scratch.path());
    // Declared after scratch and before the folders, so on the way out the folders go first, then
    // TMPDIR is restored, and the directory it named is deleted last.
    const TempDirectoryOverride redirect(base.string());
    {
        TemporaryFolder unused;
        TemporaryFolder sharer(TemporaryFolder::Share{}, unused);
        // Shares from a sharer, not from the owner, to show that sharing works along a chain.
        TemporaryFolder second(TemporaryFolder::Share{}, sharer);
        EXPECT_TRUE(fs::is_empty(base));
    }
    EXPECT_TRUE(fs::is_empty(base));

    fs::path made;
    // On the heap so that the owner can be destroyed while its sharers still live.
    auto owner = std::make_unique<TemporaryFolder>();
    TemporaryFolder sharer(TemporaryFolder::Share{}, *owner);
    TemporaryFolder second(TemporaryFolder::Share{}, sharer);
    EXPECT_FALSE(sharer.IsOwned());
    WideHeapString file;
    ASSERT_TRUE(NewFile(second, file));  // makes the owner's folder
    made = fs::path(file.text()).parent_path();
    EXPECT_EQ(made.parent_path(), base);
    EXPECT_EQ(fs::path(owner->path().text()), made);
    EXPECT_EQ(fs::path(sharer.path().text()), made);
    // The owner deletes the folder without waiting for the two sharers.
    owner.reset();
    EXPECT_FALSE(fs::exists(made));

    // Here the owner goes before anyone needed a folder. The sharer does not generate one in its
    // place: its path stays empty and new files fail.
    auto early = std::make_unique<TemporaryFolder>();
    TemporaryFolder orphan(TemporaryFolder::Share{}, *early);
    early.reset();
    EXPECT_TRUE(orphan.path().IsEmpty());
    EXPECT_FALSE(NewFile(orphan, file));
    EXPECT_TRUE(fs::is_empty(base));
}

// A temporary directory that cannot hold folders: no folder, and a failure
// rather than a success for a path that is not there.
TEST(TemporaryFolder, SetFolderFailsWhenNoFolderCanBeMade) {
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    const fs::path blocker = fs::path(scratch.path()) / "a-file";
    std::ofstream(blocker) << "not a folder";
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old != nullptr ? old : "";
    // A path below a plain file can never become a folder, so generating one has to fail whatever
    // rights the test runs with.
    setenv("TMPDIR", (blocker / "tmp").c_str(), 1);
    TemporaryFolder folder(QV_W("/nonexistent-qv-test"), false);
    EXPECT_FALSE(folder.SetFolder(nullptr, true));
    // The earlier path is not kept after the failure; the object is left with no folder, so new
    // files fail as well.
    EXPECT_TRUE(folder.path().IsEmpty());
    WideHeapString file;
    EXPECT_FALSE(NewFile(folder, file));
    if (old != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}
#endif

}  // namespace
}  // namespace qvmime
