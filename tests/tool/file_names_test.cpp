#include "file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qvmime::tool {
namespace {

struct Case {
    std::string given;
    std::string expected;
};

TEST(SafeFileName, KeepsOnlyAHarmlessLastComponent) {
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/abs/path", "path"},
        {"C:\\x", "x"},
        {"C:drive.txt", "C_drive.txt"},
        {"\\\\server\\share\\unc.txt", "unc.txt"},
        {"dir/", ""},
        {".", ""},
        {"..", ""},
        {"...", ""},
        {" . ", ""},
        {"", ""},
        {"trail.txt. . ", "trail.txt"},
        {"  lead.txt", "lead.txt"},
        {"a\x01" "b\x1b[31m\rc.txt", "a_b_[31m_c.txt"},
        {"tab\there", "tab_here"},
        {"del\x7f.txt", "del_.txt"},
        {"c1\xc2\x85.txt", "c1_.txt"},
        {"bidi\xe2\x80\xae" "fdp.exe", "bidi_fdp.exe"},
        {"bad\xff\xfe.txt", "bad__.txt"},
        {"q<u>o:t\"e|s?t*.txt", "q_u_o_t_e_s_t_.txt"},
        {"Grüße – résumé.pdf", "Grüße – résumé.pdf"},
        {"日本語.txt", "日本語.txt"},
        {"50% off; it's a=b.bin", "50% off; it's a=b.bin"},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.given), c.expected) << "given '" << c.given << "'";
}

TEST(SafeFileName, PrefixesWindowsDeviceNamesWhateverTheirCaseOrExtension) {
    const Case cases[] = {
        {"CON", "_CON"},       {"con.txt", "_con.txt"},   {"Nul", "_Nul"},       {"AUX.tar.gz", "_AUX.tar.gz"},
        {"PRN", "_PRN"},       {"COM1", "_COM1"},         {"lpt9.log", "_lpt9.log"}, {"COM\xc2\xb9", "_COM\xc2\xb9"},
        {"CONOUT$", "_CONOUT$"}, {"CON .txt", "_CON .txt"}, {"console", "console"}, {"COM10", "COM10"},
        {"xCON", "xCON"},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.given), c.expected) << "given '" << c.given << "'";
}

TEST(SafeFileName, CutsLongNamesBetweenCharactersKeepingTheExtension) {
    std::string ascii = SafeFileName(std::string(300, 'L') + ".txt");
    EXPECT_EQ(ascii, std::string(kMaxFileNameBytes - 4, 'L') + ".txt");

    std::string umlauts;
    for (int i = 0; i < 150; ++i) umlauts += "ä";  // two bytes each
    std::string cut = SafeFileName(umlauts + ".pdf");
    EXPECT_LE(cut.size(), kMaxFileNameBytes);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
    EXPECT_EQ(SafeFileName(cut), cut) << "the cut leaves well-formed UTF-8";
}

TEST(SafeFileName, IsStableAndNeverYieldsASeparatorOrADotName) {
    // Every pair of bytes from a hostile alphabet: the result is a fixed
    // point and a single component.
    const std::string alphabet = std::string("./\\:. a\x00\x1f", 10) + "\xc3";
    for (char a : alphabet) {
        for (char b : alphabet) {
            for (char c : alphabet) {
                std::string given = {a, b, c};
                std::string safe = SafeFileName(given);
                EXPECT_EQ(safe.find_first_of(std::string("/\\:\0", 4)), std::string::npos) << given;
                EXPECT_NE(safe, ".");
                EXPECT_NE(safe, "..");
                EXPECT_EQ(SafeFileName(safe), safe) << given;
            }
        }
    }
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
