#include "platform/path_syntax.h"

#include <gtest/gtest.h>

#include <string>

#include "support/wide_text.h"

namespace qvmime::platform {
namespace {

using testing::Printable;

struct RootCase {
    const WideChar* path;
    bool unc;
    size_t skipped;            // separators before the first component
    bool endsInDriveRoot;      // the last unit is a separator that belongs to a drive root
};

TEST(PathSyntax, SharesRootsAndLeadingSeparators) {
    const RootCase cases[] = {
#ifdef _WIN32
        {L"C:\\", false, 0, true},
        {L"C:\\a\\", false, 0, false},
        {L"\\\\server\\share", true, 2, false},
        {L"\\a\\b", false, 1, false},
        {L"rel\\x:\\", false, 0, true},
        {L"C:", false, 0, false},
#else
        {u"/", false, 0, false},
        {u"//server/share", false, 0, false},
        {u"/tmp/a:/", false, 0, false},  // a colon is part of a Linux name
        {u"rel/dir", false, 0, false},
#endif
        {QV_W(""), false, 0, false},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(Printable(c.path));
        EXPECT_EQ(IsUncPath(c.path), c.unc);
        EXPECT_EQ(SeparatorsBeforeFirstComponent(c.path), c.skipped);
        EXPECT_EQ(SeparatorEndsDriveRoot(c.path, std::char_traits<WideChar>::length(c.path)), c.endsInDriveRoot);
    }
    // A drive root ("C:\"), or the root however written on Linux, is never
    // a folder to delete.
    EXPECT_FALSE(IsDeletableFolderPath(3));
    EXPECT_TRUE(IsDeletableFolderPath(4));
}

TEST(PathSyntax, FileNameStartsAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"/tmp/qv1/body.bin", "body.bin"},
        {"/tmp/qv1/", ""},
#ifdef _WIN32
        {"C:\\Temp\\qv1\\body.bin", "body.bin"},
        {"C:\\Temp/mixed\\last/name.txt", "name.txt"},
        {"C:name.txt", "name.txt"},
#else
        {"/tmp/back\\slash.txt", "back\\slash.txt"},
        {"/tmp/a:b.txt", "a:b.txt"},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FileNameInPath(c.path), c.name) << c.path;
    }
}

}  // namespace
}  // namespace qvmime::platform
