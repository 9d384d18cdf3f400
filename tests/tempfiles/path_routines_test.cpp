/*
 * Checks the path routines in two groups: those that only take a path's text apart (components,
 * prefixes, entry classes) and those that act on the disk (finding, making and deleting folders).
 * The disk tests work in a ScratchFolder, set up files and folders through it or the platform
 * layer, call the routine and then look at what is left. Expected values differ between Windows
 * and Linux where the path syntax does, so many tests have a branch for each.
 */
#include "tempfiles/path_routines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/path_syntax.h"
#include "support/scratch_folder.h"

namespace qvmime {
namespace {

namespace fs = std::filesystem;
using testing::Printable;
using testing::ScratchFolder;
using testing::WideText;

// Keeps a null text apart from an empty one: null gives (null), empty gives []. Comparing these
// forms also makes a failure readable.
std::string Show(const WideHeapString& s) { return s.text() == nullptr ? "(null)" : "[" + Printable(s.text()) + "]"; }

// One path with two separate lookups: index picks the component, and prefixIndex names the last
// component that the prefix takes in.
struct ComponentCase {
    const WideChar* path;
    uint32_t count;
    uint32_t index;
    const WideChar* component;
    uint32_t prefixIndex;
    const WideChar* prefix;
    bool unc;
};

// On Linux the empty text before a leading separator is a component: /tmp/a/b splits into an empty
// one, tmp, a and b, so the count is 4, index 1 is tmp and prefix 0 is the bare root. A trailing
// separator adds no component. In a UNC path the server is component 0, and its two leading
// separators are kept in the prefix. An index past the end gives an empty component, while a
// prefix index past the end gives the whole path with a separator.
TEST(PathRoutines, SplitPathsIntoComponentsAndPrefixes) {
    const ComponentCase cases[] = {
#ifdef _WIN32
        {L"C:\\a\\b", 3, 1, L"a", 0, L"C:\\", false},
        {L"C:\\a\\b\\", 3, 2, L"b", 1, L"C:\\a\\", false},
        {L"C:\\", 1, 0, L"C:", 0, L"C:\\", false},
        {L"C:\\Mixed\\Case", 3, 1, L"Mixed", 9, L"C:\\Mixed\\Case\\", false},
        {L"\\\\server\\share\\dir", 3, 0, L"server", 1, L"\\\\server\\share\\", true},
        {L"\\\\server\\share\\dir", 3, 2, L"dir", 0, L"\\\\server\\", true},
        {L"\\a\\b", 2, 0, L"a", 0, L"a\\", false},
        {L"C:\\a\\b", 3, 3, L"", 2, L"C:\\a\\b\\", false},
        {L"", 0, 0, L"", 0, L"", false},
#else
        {u"/tmp/a/b", 4, 1, u"tmp", 0, u"/", false},
        {u"/tmp/a/b/", 4, 3, u"b", 1, u"/tmp/", false},
        {u"/", 1, 0, u"", 0, u"/", false},
        {u"/Mixed/Case", 3, 1, u"Mixed", 9, u"/Mixed/Case/", false},
        {u"rel/dir", 2, 0, u"rel", 0, u"rel/", false},
        {u"//twice", 3, 2, u"twice", 2, u"//twice/", false},
        {u"/tmp/a", 3, 3, u"", 2, u"/tmp/a/", false},
        {u"", 0, 0, u"", 0, u"", false},
#endif
    };
    for (const ComponentCase& c : cases) {
        SCOPED_TRACE(Printable(c.path));
        EXPECT_EQ(platform::IsUncPath(c.path), c.unc);
        EXPECT_EQ(CountPathComponents(c.path), c.count);
        EXPECT_EQ(Show(GetPathComponent(c.path, c.index)), Show(WideHeapString(c.component)));
        EXPECT_EQ(Show(BuildPathPrefix(c.path, c.prefixIndex)), Show(WideHeapString(c.prefix)));
    }
}

TEST(PathRoutines, LongComponentsAndPrefixesStayWithinTheirLimits) {
    WideText path(1, platform::kPathSeparator);
    path += WideText(300, 'n');
    // Taking the last component by count suits both platforms: the leading separator adds an empty
    // component on Linux but none on Windows. The 300 characters are cut to 255.
    EXPECT_EQ(GetPathComponent(path.c_str(), CountPathComponents(path.c_str()) - 1).GetLength(), 255u);
    WideText deep;
    for (int i = 0; i < 40; ++i) {
        deep += platform::kPathSeparator;
        deep += QV_W("abcdefghij");
    }
    // The path has 40 * 11 = 440 characters, and index 100 asks for all of it. A prefix that is
    // too long comes back as null, not cut short.
    EXPECT_EQ(BuildPathPrefix(deep.c_str(), 100).text(), nullptr);  // over 260 characters
    EXPECT_FALSE(CreateDirectoryPath(deep.c_str()));
}

TEST(PathRoutines, DirectoryExistsForFoldersOnly) {
    ScratchFolder scratch;
    const WideText file = scratch.Join(QV_W("file.txt"));
    ASSERT_TRUE(ScratchFolder::WriteFile(file, "x"));
    EXPECT_TRUE(DirectoryExists(scratch.path().c_str()));
    EXPECT_TRUE(DirectoryExists((scratch.path() + platform::kPathSeparator).c_str()));
    EXPECT_FALSE(DirectoryExists(file.c_str()));
    EXPECT_FALSE(DirectoryExists(scratch.Join(QV_W("missing")).c_str()));
    EXPECT_FALSE(DirectoryExists(QV_W("")));
    EXPECT_FALSE(DirectoryExists(nullptr));
    // Prefix 0 is the root with its separator, a form that has to count as a folder because making
    // a path starts from an existing root.
    const WideHeapString root = BuildPathPrefix(scratch.path().c_str(), 0);
    EXPECT_TRUE(DirectoryExists(root.text())) << Show(root);
}

TEST(PathRoutines, CreateDirectoryPathMakesEveryMissingFolder) {
    ScratchFolder scratch;
    const WideText sep(1, platform::kPathSeparator);
    const WideText x = scratch.Join(QV_W("x"));
    // None of x, y and z exists yet, so one call has to make three levels.
    const WideText z = x + sep + QV_W("y") + sep + QV_W("z");
    EXPECT_TRUE(CreateDirectoryPath(z.c_str()));
    EXPECT_TRUE(DirectoryExists(x.c_str()));
    EXPECT_TRUE(DirectoryExists(z.c_str()));
    EXPECT_TRUE(CreateDirectoryPath(z.c_str()));  // existing: still true
    // Null counts as success here, although DirectoryExists answers false for it.
    EXPECT_TRUE(CreateDirectoryPath(nullptr));
    // A file in the way stops the walk.
    ASSERT_TRUE(ScratchFolder::WriteFile(scratch.Join(QV_W("f")), "x"));
    EXPECT_FALSE(CreateDirectoryPath((scratch.Join(QV_W("f")) + sep + QV_W("g")).c_str()));
}

TEST(PathRoutines, CreateDirectoryPathNeedsAnExistingRoot) {
#ifdef _WIN32
    WideText missing;
    // Takes the first letter from Q to Y whose root does not exist; if Q is free, the path tried
    // is Q:\x\y.
    for (wchar_t drive = L'Q'; drive <= L'Y' && missing.empty(); ++drive) {
        const WideText root = WideText(1, drive) + L":\\";
        if (!DirectoryExists(root.c_str())) missing = root + L"x\\y";
    }
    ASSERT_FALSE(missing.empty()) << "every drive letter exists";
    EXPECT_FALSE(CreateDirectoryPath(missing.c_str()));
    EXPECT_FALSE(CreateDirectoryPath(L"\\\\server\\share"));  // no folder below the share
#else
    const WideText missing = u"qv-no-such-root-folder/x/y";
    EXPECT_FALSE(CreateDirectoryPath(missing.c_str()));
    // The relative path fails at its first component, and that folder must not have been made on
    // the way.
    EXPECT_FALSE(ScratchFolder::Exists(u"qv-no-such-root-folder"));
#endif
}

TEST(PathRoutines, DeleteFolderTreeRemovesReadOnlyFilesAndSubfolders) {
    ScratchFolder scratch;
    const WideText sep(1, platform::kPathSeparator);
    const WideText root = scratch.Join(QV_W("tree"));
    const WideText sub = root + sep + QV_W("sub");
    ASSERT_TRUE(CreateDirectoryPath((sub + sep + QV_W("deeper")).c_str()));
    ASSERT_TRUE(ScratchFolder::WriteFile(root + sep + QV_W("ro.txt"), "r"));
    ASSERT_TRUE(ScratchFolder::WriteFile(sub + sep + QV_W("a.txt"), "a"));
    ASSERT_TRUE(ScratchFolder::WriteFile(sub + sep + QV_W("deeper") + sep + QV_W("b.txt"), "b"));
    // The permissions are replaced, not added to, so the write bits go. Windows refuses to delete
    // a read-only file, so the routine has to clear the mark first.
    fs::permissions(fs::path(root + sep + QV_W("ro.txt")), fs::perms::owner_read);
    // Makes sure that the platform layer reports the file as read-only; otherwise the deletion
    // below would prove nothing about such files.
    EXPECT_NE(platform::GetPathAttributes((root + sep + QV_W("ro.txt")).c_str()) & platform::kAttributeReadOnly, 0u);
    EXPECT_TRUE(DeleteFolderTree(root.c_str()));
    EXPECT_FALSE(ScratchFolder::Exists(root));
    // Deleting a tree that is already gone reports false.
    EXPECT_FALSE(DeleteFolderTree(root.c_str()));
}

TEST(PathRoutines, TreeEntriesAreClassifiedByTheirAttributes) {
    using platform::kAttributeDirectory;
    using platform::kAttributeReadOnly;
    using platform::kAttributeReparsePoint;
    struct Case {
        const WideChar* name;
        uint32_t attributes;
        TreeEntry kind;
    };
    // The link flag decides before the directory flag, so a junction is a link and is not entered.
    // The names . and .. are skipped only together with the directory flag, and three dots are an
    // ordinary folder name. Read-only changes nothing in the class.
    const Case cases[] = {
        {QV_W("."), kAttributeDirectory, TreeEntry::kSkip},
        {QV_W(".."), kAttributeDirectory, TreeEntry::kSkip},
        {QV_W("..."), kAttributeDirectory, TreeEntry::kFolder},
        {QV_W(".."), 0x20, TreeEntry::kFile},  // only folders named so are skipped
        {QV_W("junction"), kAttributeDirectory | kAttributeReparsePoint, TreeEntry::kFolderLink},
        {QV_W("link"), kAttributeReparsePoint, TreeEntry::kFileLink},
        {QV_W("sub"), kAttributeDirectory | kAttributeReadOnly, TreeEntry::kFolder},
        {QV_W("file"), kAttributeReadOnly, TreeEntry::kFile},
        {QV_W("plain"), 0x80, TreeEntry::kFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyTreeEntry(c.name, c.attributes), c.kind) << Printable(c.name) << " " << c.attributes;
    }
}

// Links are removed, never entered: what they point to stays whole. On
// Linux the test makes its own links; under Wine (where a program cannot
// make one) CTest makes a tree with a Unix link to a folder outside it
// first and names it in QVMIME_LINK_FIXTURE.
TEST(PathRoutines, DeleteFolderTreeNeverFollowsALink) {
    const WideText sep(1, platform::kPathSeparator);
#ifdef _WIN32
    const char* fixture = std::getenv("QVMIME_LINK_FIXTURE");
    if (fixture == nullptr) GTEST_SKIP() << "QVMIME_LINK_FIXTURE is set by CTest";
    const WideText base = fs::path(fixture).wstring();
    const WideText outside = base + sep + L"outside";
    const WideText tree = base + sep + L"tree";
    const WideText outsideFile = outside + sep + L"keep.txt";
    ASSERT_TRUE(ScratchFolder::Exists(outsideFile));
    // Written on each run, so that there is a plain file whose removal shows that the deletion
    // really ran.
    ASSERT_TRUE(ScratchFolder::WriteFile(tree + sep + L"plain.txt", "gone"));
    // The link must show as a reparse point, since that flag is what keeps the routine from
    // entering it.
    EXPECT_NE(platform::GetPathAttributes((tree + sep + L"to-folder").c_str()) & platform::kAttributeReparsePoint, 0u);
    DeleteFolderTree(tree.c_str());
    // Wine cannot remove a Unix link, so the tree itself may stay; its plain
    // file goes and nothing behind the link is touched.
    EXPECT_FALSE(ScratchFolder::Exists(tree + sep + L"plain.txt"));
    EXPECT_TRUE(ScratchFolder::Exists(outsideFile));
#else
    ScratchFolder scratch;
    const WideText outside = scratch.Join(QV_W("outside"));
    const WideText outsideFile = outside + sep + QV_W("keep.txt");
    const WideText loneFile = scratch.Join(QV_W("lone.txt"));
    ASSERT_EQ(0u, platform::NewFolder(outside.c_str()));
    ASSERT_TRUE(ScratchFolder::WriteFile(outsideFile, "keep"));
    ASSERT_TRUE(ScratchFolder::WriteFile(loneFile, "keep"));
    const WideText tree = scratch.Join(QV_W("tree"));
    ASSERT_EQ(0u, platform::NewFolder(tree.c_str()));
    ASSERT_TRUE(ScratchFolder::WriteFile(tree + sep + QV_W("plain.txt"), "gone"));
    // The tree holds a link to a folder and a link to a file, as the two are classified
    // differently.
    fs::create_directory_symlink(fs::path(outside), fs::path(tree + sep + QV_W("to-folder")));
    fs::create_symlink(fs::path(loneFile), fs::path(tree + sep + QV_W("to-file")));
    const WideText topLink = scratch.Join(QV_W("top-link"));
    fs::create_directory_symlink(fs::path(outside), fs::path(topLink));

    EXPECT_NE(platform::GetPathAttributes((tree + sep + QV_W("to-folder")).c_str()) & platform::kAttributeReparsePoint,
              0u);
    EXPECT_TRUE(DeleteFolderTree(tree.c_str()));
    EXPECT_FALSE(ScratchFolder::Exists(tree));
    // Linux resolves a path with a trailing separator through the link to its target. Both
    // separators have to be cut off before the attributes are read, or the link would pass for a
    // plain folder and be emptied.
    EXPECT_TRUE(DeleteFolderTree((topLink + sep + sep).c_str()));  // the link goes, not its target
    EXPECT_FALSE(ScratchFolder::Exists(topLink));
    // A name that ends in a colon is no drive root on Linux: its trailing
    // separator goes too, so the link is seen as one.
    const WideText colonLink = scratch.Join(QV_W("drive-like:"));
    fs::create_directory_symlink(fs::path(outside), fs::path(colonLink));
    EXPECT_TRUE(DeleteFolderTree((colonLink + sep).c_str()));
    EXPECT_FALSE(ScratchFolder::Exists(colonLink));
    // Checked last, so it covers all three deletions that met a link to the outside folder.
    EXPECT_TRUE(ScratchFolder::Exists(outsideFile));
    EXPECT_TRUE(ScratchFolder::Exists(loneFile));
#endif
}

}  // namespace
}  // namespace qvmime
