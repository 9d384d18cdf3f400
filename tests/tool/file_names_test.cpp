/*
 * Pins down how the tool turns names from messages and paths into output names: sanitizing,
 * numbering, part names, and cutting off folders or extensions.
 */
#include "file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime::tool {
namespace {

TEST(FileNames, MakesNamesFromMessagesSafeThroughTheCompanionLibrary) {
    EXPECT_EQ(SafeFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(SafeFileName("CON"), "_CON");
    // A name with nothing usable in it comes back empty, so callers have to test for that.
    EXPECT_EQ(SafeFileName(".."), "");
}

TEST(FileNames, NumbersClashesBeforeTheExtension) {
    EXPECT_EQ(NumberedFileName("report.pdf", 2), "report (2).pdf");
    // The number goes before the last extension, and a leading dot starts none, which is why
    // ".hidden" gets its number at the end.
    EXPECT_EQ(NumberedFileName("archive.tar.gz", 3), "archive.tar (3).gz");
    EXPECT_EQ(NumberedFileName("README", 2), "README (2)");
    EXPECT_EQ(NumberedFileName(".hidden", 2), ".hidden (2)");
    EXPECT_EQ(PartFileName("1.2", ".txt"), "part-1.2.txt");
    EXPECT_EQ(StemOf("mail.eml"), "mail");
    EXPECT_EQ(StemOf("mail"), "mail");
    EXPECT_EQ(BaseName("some/dir/file.txt"), "file.txt");
}

// A file name starts after the system's separators only: a backslash or a
// colon is part of a Linux name.
TEST(FileNames, BaseNameCutsAtTheSystemsSeparators) {
    struct Case {
        const char* path;
        const char* name;
    };
    // A path ending in a separator has an empty name; on Windows the drive colon cuts too.
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"dir/", ""},
#ifdef _WIN32
        {"C:\\mail\\in.eml", "in.eml"},
        {"C:in.eml", "in.eml"},
        {"dir\\sub/in.eml", "in.eml"},
#else
        {"dir\\in.eml", "dir\\in.eml"},
        {"/tmp/a:in.eml", "a:in.eml"},
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(BaseName(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace qvmime::tool
