#include "file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime::tool {
namespace {

TEST(FileNames, MakesNamesFromMessagesSafeThroughTheCompanionLibrary) {
    EXPECT_EQ(SafeFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(SafeFileName("CON"), "_CON");
    EXPECT_EQ(SafeFileName(".."), "");
}

TEST(FileNames, NumbersClashesBeforeTheExtension) {
    EXPECT_EQ(NumberedFileName("report.pdf", 2), "report (2).pdf");
    EXPECT_EQ(NumberedFileName("archive.tar.gz", 3), "archive.tar (3).gz");
    EXPECT_EQ(NumberedFileName("README", 2), "README (2)");
    EXPECT_EQ(NumberedFileName(".hidden", 2), ".hidden (2)");
    EXPECT_EQ(PartFileName("1.2", ".txt"), "part-1.2.txt");
    EXPECT_EQ(StemOf("mail.eml"), "mail");
    EXPECT_EQ(StemOf("mail"), "mail");
    EXPECT_EQ(BaseName("some/dir/file.txt"), "file.txt");
}

}  // namespace
}  // namespace qvmime::tool
