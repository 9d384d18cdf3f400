/*
 * Tests the three file name jobs of the utility library: making a given name harmless, reading the
 * name out of a message's headers, and setting one that reads back unchanged. Tables of given and
 * expected text cover the known forms, while an exhaustive loop over short strings and a seeded
 * random loop look for combinations the tables miss. The reading tests decode a small message
 * first and then ask for its name; the setting test goes the full way from name to encoded message
 * and back.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util_test_support.h"

namespace qvmime_util_test {
namespace {

// For the sanitizer the given text is a raw name, for GetFileName a block of header lines without
// the blank line that ends it.
struct Case {
    std::string given;
    std::string expected;
};

TEST(SanitizeFileName, KeepsOnlyAHarmlessLastComponent) {
    // Both slashes cut off what stands before them, but a colon does not: it turns into "_", so
    // "C:drive.txt" keeps its C. A control character becomes one "_" even if it takes two bytes,
    // like C2 85, while invalid bytes are replaced one by one, so FF FE gives two. Device names
    // are compared without regard to case and up to the first dot, ignoring spaces before it,
    // which is why "CON .txt" gets the prefix and "console" and "COM10" don't.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/abs/path", "path"},
        {"C:\\x", "x"},
        {"C:drive.txt", "C_drive.txt"},
        {"\\\\server\\share\\unc.txt", "unc.txt"},
        {"trail.txt. . ", "trail.txt"},
        {"  lead.txt", "lead.txt"},
        {"a\x01" "b\x1b[31m\rc.txt", "a_b_[31m_c.txt"},
        {"tab\there", "tab_here"},
        {"del\x7f.txt", "del_.txt"},
        {"c1\xc2\x85.txt", "c1_.txt"},
        {"bidi\xe2\x80\xae" "fdp.exe", "bidi_fdp.exe"},
        {"bad\xff\xfe.txt", "bad__.txt"},
        {"lost\xef\xbf\xbd.txt", "lost_.txt"},
        {"q<u>o:t\"e|s?t*.txt", "q_u_o_t_e_s_t_.txt"},
        {"Grüße – résumé.pdf", "Grüße – résumé.pdf"},
        {"日本語.txt", "日本語.txt"},
        {"50% off; it's a=b.bin", "50% off; it's a=b.bin"},
        {".hidden", ".hidden"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"AUX.tar.gz", "_AUX.tar.gz"},
        {"lpt9.log", "_lpt9.log"},
        {"COM\xc2\xb9", "_COM\xc2\xb9"},
        {"CONOUT$", "_CONOUT$"},
        {"CON .txt", "_CON .txt"},
        {"console", "console"},
        {"COM10", "COM10"},
    };
    for (const Case& c : cases) EXPECT_EQ(Sanitized(c.given), c.expected) << "given '" << c.given << "'";
    // When nothing is left the call fails instead of inventing a name, so the caller has to choose
    // a substitute.
    for (const char* empty : {"dir/", ".", "..", "...", " . ", ""}) {
        QVMIME_U32 length = 16;
        char buffer[16];
        EXPECT_FALSE(QVMIMEUtilSanitizeFileName(empty, buffer, &length)) << empty;
        EXPECT_EQ(QVMIMEGetLastError(), MIMEUTIL_E_NO_SAFE_NAME);
    }
}

TEST(SanitizeFileName, TakesAndGivesUtf16) {
    // The part up to the slash goes, CON gets its prefix, and the unpaired surrogate D800 becomes
    // "_". That leaves seven units, eight with the terminator.
    const QVMIME_WCHAR name[] = {'.', '.', '/', 'C', 'O', 'N', '.', 0x20AC, 0xD800, 0};
    QVMIME_WCHAR safe[16];
    QVMIME_U32 length = 16;
    ASSERT_TRUE(QVMIMEUtilSanitizeFileNameW(name, safe, &length));
    const QVMIME_WCHAR expected[] = {'_', 'C', 'O', 'N', '.', 0x20AC, '_', 0};
    ASSERT_EQ(length, 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(safe[i], expected[i]) << i;
}

TEST(SanitizeFileName, CutsLongNamesBetweenCharactersWithinTheLimitPrefixIncluded) {
    // The cut is taken from the stem: the four bytes of ".txt" stay and the L's fill the rest of
    // the limit.
    EXPECT_EQ(Sanitized(std::string(300, 'L') + ".txt"),
              std::string(QVMIMEUTIL_MAX_SAFE_NAME_BYTES - 4, 'L') + ".txt");
    // Each "ä" takes two bytes, so the stem is 300 bytes long. A cut through the middle of one
    // would leave a lone C3, which a second pass would replace with "_", and the comparison below
    // would fail.
    std::string umlauts;
    for (int i = 0; i < 150; ++i) umlauts += "ä";
    std::string cut = Sanitized(umlauts + ".pdf");
    EXPECT_LE(cut.size(), QVMIMEUTIL_MAX_SAFE_NAME_BYTES);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
    EXPECT_EQ(Sanitized(cut), cut) << "the cut leaves well-formed UTF-8";
    // A device name long enough to be cut still fits once prefixed.
    for (const std::string& device : {"CON." + std::string(250, 'x'), "nul" + std::string(250, ' ') + ".txt",
                                      "aux." + std::string(196, 'z')}) {
        std::string safe = Sanitized(device);
        EXPECT_EQ(safe[0], '_') << device;
        EXPECT_LE(safe.size(), QVMIMEUTIL_MAX_SAFE_NAME_BYTES) << device;
    }
}

TEST(SanitizeFileName, IsStableAndNeverYieldsASeparatorOrADotName) {
    // The count of 9 takes in the literal's closing zero, so a zero byte is in the alphabet too.
    // C3 opens a two-byte sequence that no other entry can complete. Ten entries, the dot among
    // them twice, make 1000 names.
    const std::string alphabet = std::string("./\\:. a\x1f", 9) + "\xc3";
    for (char a : alphabet) {
        for (char b : alphabet) {
            for (char c : alphabet) {
                std::string safe = Sanitized(std::string{a, b, c});
                // Names such as "..." have nothing left and are refused, so there is no result to
                // examine.
                if (safe.compare(0, 5, "<fail") == 0) continue;
                EXPECT_EQ(safe.find_first_of("/\\:"), std::string::npos) << safe;
                EXPECT_NE(safe, ".");
                EXPECT_NE(safe, "..");
                // Sanitizing a safe name again must change nothing; otherwise a name that passes
                // through twice could, for instance, collect a second prefix.
                EXPECT_EQ(Sanitized(safe), safe);
            }
        }
    }
}

// Header blocks from real mail, each with the name readers show for it.
TEST(GetFileName, DecodesNamesAsMailReadersShowThem) {
    // The bytes of all sections are joined before the character set is applied: %E2%82 and %AC
    // together are the euro sign, while converted one by one both would be lost. The same holds
    // for adjacent encoded words, where 4oI= carries E2 82 and the next word starts with AC.
    // Sections are taken by number, not by position; a gap ends the name, so 0 and 2 without 1
    // give "a", and of a repeated section the first one counts. A name in Content-Disposition goes
    // before one in Content-Type.
    const Case cases[] = {
        {"Content-Disposition: attachment; filename=\"plain.txt\"", "plain.txt"},
        {"Content-Type: application/pdf; name=\"typed.pdf\"", "typed.pdf"},
        {"Content-Type: application/pdf; name=\"typed.pdf\"\r\nContent-Disposition: attachment; filename=\"disp.pdf\"",
         "disp.pdf"},
        // RFC 2231, UTF-8 and Latin-1, with a language.
        {"Content-Disposition: attachment; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf", "Résumé.pdf"},
        {"Content-Disposition: attachment; filename*=iso-8859-1'de'K%F6ln.txt", "Köln.txt"},
        // Sections: out of order, a character cut between two, a plain
        // section after extended ones, a gap, a repeated section.
        {"Content-Disposition: attachment;\r\n filename*1*=%20Teil%202.txt;\r\n filename*0*=utf-8''Gro%C3%9Fer",
         "Großer Teil 2.txt"},
        {"Content-Disposition: attachment;\r\n filename*0*=utf-8''%E2%82;\r\n filename*1*=%AC.txt", "€.txt"},
        {"Content-Disposition: attachment;\r\n filename*0*=utf-8''%C3%A9t%C3%A9;\r\n filename*1=\".txt\"", "été.txt"},
        {"Content-Disposition: attachment;\r\n filename*0=\"long \";\r\n filename*1=\"name.txt\"", "long name.txt"},
        // Only sections written with "*" have escapes to undo.
        {"Content-Disposition: attachment; filename*0*=iso-8859-1''%E4; filename*1=100%25.txt", "\u00e4100%25.txt"},
        {"Content-Disposition: attachment; filename*0=\"50%25 \"; filename*1*=%41%25; filename*2*=b's", "50%25 A%b's"},
        {"Content-Disposition: attachment; filename*0=\"a\"; filename*2=\"c\"", "a"},
        {"Content-Disposition: attachment; filename*0=\"a\"; filename*1=\"b\"; filename*1=\"x\"", "ab"},
        // Parameters whose names only begin like the one asked for, among
        // its sections, in any case.
        {"Content-Disposition: attachment; filenames=no; FILENAME*1=b.txt; filename2=no; filename*0=a; filename*x=no",
         "ab.txt"},
        {"Content-Type: text/plain; charsets=koi8-r; names=no.txt; name=\"\xc1.txt\"; charset=iso-8859-5", "\u0421.txt"},
        // The extended form wins over a plain fallback.
        {"Content-Disposition: attachment; filename=\"fallback.txt\"; filename*=utf-8''%E2%82%AC.txt", "€.txt"},
        // RFC 2047 in quotes, in the Content-Type name, in two words.
        {"Content-Disposition: attachment; filename=\"=?utf-8?B?S8O2bG4ucGRm?=\"", "Köln.pdf"},
        {"Content-Type: text/plain; name=\"=?ISO-8859-1?Q?Gr=FC=DFe.txt?=\"", "Grüße.txt"},
        {"Content-Type: text/plain;\r\n name=\"=?utf-8?B?5pel5pys6Kqe44Gu?= =?utf-8?B?5ZCN5YmNLnR4dA==?=\"",
         "日本語の名前.txt"},
        {"Content-Type: text/plain; name=\"=?utf-8?B?4oI=?= =?utf-8?B?rC50eHQ=?=\"", "€.txt"},
        // Raw 8-bit: UTF-8 when valid, else the part's charset, else windows-1252.
        {"Content-Disposition: attachment; filename=\"K\xc3\xb6ln.txt\"", "Köln.txt"},
        {"Content-Disposition: attachment; filename=\"K\xf6ln \x80.txt\"", "Köln €.txt"},
        {"Content-Type: text/plain; charset=iso-8859-5; name=\"\xc1\xd8\xe1\xe2\xd5\xdc\xd0.txt\"", "Система.txt"},
        // Bytes that are not valid in the declared UTF-8 are lost.
        {"Content-Disposition: attachment; filename*=utf-8''%FF%FEa.txt", "\xef\xbf\xbd\xef\xbf\xbd" "a.txt"},
        // An unknown character set reads the bytes as raw 8-bit text.
        {"Content-Disposition: attachment; filename*=x-unknown''K%C3%B6ln.txt", "Köln.txt"},
    };
    for (const Case& c : cases) {
        Entity message(DecodeMessage(c.given + "\r\n\r\nbody\r\n"));
        EXPECT_EQ(FileName(message), c.expected) << c.given;
    }
}

TEST(GetFileName, ReportsMissingNamesAndBadHandles) {
    // Both headers are present but neither carries a name, which is reported with a code of its
    // own.
    Entity message(DecodeMessage("Content-Type: text/plain\r\nContent-Disposition: inline\r\n\r\nx\r\n"));
    QVMIME_U32 length = 0;
    EXPECT_FALSE(QVMIMEUtilGetFileName(message, nullptr, &length));
    EXPECT_EQ(QVMIMEGetLastError(), MIMEUTIL_E_NO_FILE_NAME);
    EXPECT_FALSE(QVMIMEUtilGetFileName(nullptr, nullptr, &length));
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_HANDLE);

    Entity named(DecodeMessage("Content-Disposition: attachment; filename*=utf-8''%E2%82%AC.txt\r\n\r\nx\r\n"));
    // The length pointer is required even when the entity has a name to give.
    EXPECT_FALSE(QVMIMEUtilGetFileName(named, nullptr, nullptr));
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
    char shortBuffer[3];
    // The name takes seven bytes in UTF-8, three of them for the euro sign, so it can't fit in
    // three. The length then still reads 3 and is not the size needed.
    length = sizeof shortBuffer;
    EXPECT_FALSE(QVMIMEUtilGetFileName(named, shortBuffer, &length));
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_EQ(length, 3u);
    QVMIME_WCHAR wide[8];
    length = 8;
    ASSERT_TRUE(QVMIMEUtilGetFileNameW(named, wide, &length));
    // In UTF-16 the euro sign is a single unit, so five characters and the terminator make 6.
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(wide[0], 0x20AC);
    EXPECT_EQ(wide[4], 't');
    EXPECT_EQ(wide[5], 0);
}

// Whatever name is set reads back the same, short or long, plain or not.
TEST(SetFileName, NamesReadBackUnchanged) {
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // The pieces are chosen to collide with the syntax around them: quotes, backslash and
    // semicolon delimit parameters, percent and apostrophe belong to the extended form, "=?" opens
    // an encoded word, and the others need two to four bytes in UTF-8.
    const char* const pieces[] = {"a", "Z", "0", " ", ".", "-", "%", "'", "\"", ";", "=?", "ä", "€", "日", "😀", "\\"};
    std::vector<std::string> names = {"report.pdf", "Grüße aus Köln.txt", "日本語の名前.txt", "50% off.txt",
                                      std::string(150, 'x') + ".txt"};
    for (int round = 0; round < 200; ++round) {
        std::string name;
        size_t count = 1 + random() % 60;
        for (size_t i = 0; i < count; ++i) name += pieces[random() % std::size(pieces)];
        names.push_back(name);
    }
    for (const std::string& name : names) {
        Entity part;
        // The type is set without a name, so the name parameter read back from Content-Type below
        // can only come from QVMIMEUtilSetFileName, which fills in both headers.
        ASSERT_TRUE(QVMIMESetContentHeader(part, "Content-Type", "application/pdf"));
        ASSERT_TRUE(QVMIMEUtilSetFileName(part, name.c_str())) << name;
        ASSERT_TRUE(QVMIMEAddPartFromBuffer(part, "x", 1));
        std::string text = EncodeMessage(part);
        // Walks the header block line by line. The step uses the value of next found in the body,
        // and the loop is left before the step when no line end was found, so npos + 2 is never
        // computed.
        for (size_t line = 0, next; line < text.size(); line = next + 2) {
            next = text.find("\r\n", line);
            if (next == std::string::npos) break;
            if (next == line) break;  // the header block ends
            // Folded lines that start with an extended or numbered filename parameter must stay
            // within 76 characters, the tab included and the line end not.
            if (text.compare(line, 10, "\tfilename*") == 0) EXPECT_LE(next - line, 76u) << text;
        }
        Entity back(DecodeMessage(text));
        EXPECT_EQ(FileName(back), name) << text;
        std::string typeName = Text([&](char* out, QVMIME_U32* length) {
            return QVMIMEUtilGetParameterText(back, "Content-Type", "name", out, length);
        });
        EXPECT_EQ(typeName, name) << text;
    }
    Entity part;
    // Text that is not UTF-8 and an empty name are refused with different codes, so a caller can
    // tell bad bytes from a missing name.
    EXPECT_FALSE(QVMIMEUtilSetFileName(part, "bad\xff"));
    EXPECT_EQ(QVMIMEGetLastError(), MIMEUTIL_E_INVALID_TEXT);
    EXPECT_FALSE(QVMIMEUtilSetFileName(part, ""));
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace qvmime_util_test
