// The content-type, encoding-choice and header-check exports through the
// public header. The content types come from a fixture: registry keys under
// HKEY_CURRENT_USER\Software\Classes on Windows, a media-type table named by
// QVMIME_MIME_TYPES on Linux.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qvmime/qvmime.h"

#ifdef _WIN32
#include <windows.h>  // the system services these tests set up or watch
#endif

namespace {

// Test processes of other builds may run at the same time and share the
// registry: every extension of the fixture ends in a tag of this process.
const std::string& Tag() {
    // A function-local static is drawn once, so names built during setup, in the tests and during
    // teardown agree. The tag is "_0" to "_999999"; it has no letters, so a test that changes the
    // case of an extension still matches it.
    static const std::string tag = "_" + std::to_string(std::random_device{}() % 1000000u);
    return tag;
}

// The tag goes at the very end, which is the extension when a whole file name is passed: with tag
// "_42", "report.qvtxt" becomes "report.qvtxt_42" and matches the registered "qvtxt_42".
std::string Tagged(const char* name) { return name + Tag(); }

struct Registration {
    std::string extension;  // without "."
    std::string contentType;
};

// Lower-case extensions; lookups in other cases must find them too.
const std::vector<Registration>& Fixture() {
    // The last entry is a type of 12 + 1100 = 1112 characters. ContentTypeOf has room for 2048, so
    // a failed lookup of it can't be blamed on the caller's buffer.
    static const std::vector<Registration> registrations = {
        {Tagged("qvtxt"), "text/plain"},
        {Tagged("qvhtm"), "text/html"},
        {Tagged("qvpng"), "image/png"},
        {Tagged("qvupper"), "Text/Plain"},
        {Tagged("qvslash"), "/nothing-before-the-slash"},
        {Tagged("qvbare"), "text"},
        {Tagged("qvlong"), "application/" + std::string(1100, 'x')},
    };
    return registrations;
}

// The registrations are made once for the whole suite and shared by its tests. A test that points
// the lookup elsewhere has to restore it before it ends.
class ContentTypes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef _WIN32
        // Per-user classes show through HKEY_CLASSES_ROOT on Windows; where
        // they do not (Wine), the keys go to HKEY_CLASSES_ROOT itself.
        root_ = HKEY_CURRENT_USER;
        prefix_ = "Software\\Classes\\";
        // The probe is written below the per-user root and then looked for in the merged view.
        // root_ and prefix_ must be set before this, as WriteKey and RemoveKey build their paths
        // from them. The size 4 is "x/y" with its NUL.
        WriteKey(".qvprobe", REG_SZ, "x/y", 4);
        HKEY probe = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qvprobe", 0, KEY_READ, &probe) == ERROR_SUCCESS) {
            RegCloseKey(probe);
        } else {
            // Removed before root_ changes; afterwards RemoveKey would look under the other root
            // and leave the probe behind.
            RemoveKey(".qvprobe");
            root_ = HKEY_CLASSES_ROOT;
            prefix_ = "";
        }
        RemoveKey(".qvprobe");
        for (const Registration& r : Fixture()) {
            // Registry text is stored with its NUL, hence the size plus one.
            WriteKey("." + r.extension, REG_SZ, r.contentType.c_str(),
                     static_cast<DWORD>(r.contentType.size() + 1));
        }
        // A value that is not text counts as none.
        const DWORD number = 7;
        WriteKey("." + Tagged("qvdword"), REG_DWORD, &number, sizeof number);
#else
        // A name of its own, as other test processes may run at the same time.
        tablePath_ = ::testing::TempDir() + "qvmime_content_types_" + std::to_string(std::random_device{}()) + ".types";
        FILE* table = std::fopen(tablePath_.c_str(), "w");
        ASSERT_NE(table, nullptr);
        std::fputs("# media types of the test\n\n", table);
        // A line holds the type, two tabs and two extensions, such as "text/plain", "qvtxt_42" and
        // "otherqvtxt_42". The lookup therefore has to skip runs of white space and compare whole
        // extensions.
        for (const Registration& r : Fixture()) std::fprintf(table, "%s\t\t%s other%s\n", r.contentType.c_str(),
                                                             r.extension.c_str(), r.extension.c_str());
        // Lists an extension a second time with another type. The tests expect "text/plain" for
        // it, so the earlier line must win.
        std::fprintf(table, "text/x-second-listing %s\n", Tagged("qvtxt").c_str());
        std::fclose(table);
        // Set only after the file is closed, when the buffered lines have been written out.
        setenv("QVMIME_MIME_TYPES", tablePath_.c_str(), 1);
#endif
    }

    static void TearDownTestSuite() {
#ifdef _WIN32
        for (const Registration& r : Fixture()) RemoveKey("." + r.extension);
        RemoveKey("." + Tagged("qvdword"));
#else
        unsetenv("QVMIME_MIME_TYPES");
        std::remove(tablePath_.c_str());
#endif
    }

#ifdef _WIN32
    static void WriteKey(const std::string& extension, DWORD type, const void* value, DWORD size) {
        HKEY key = nullptr;
        // A fatal assertion leaves only the function it stands in: after a failure here
        // SetUpTestSuite goes on with the next key.
        ASSERT_EQ(RegCreateKeyExA(root_, (prefix_ + extension).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS)
            << extension;
        RegSetValueExA(key, "Content Type", 0, type, static_cast<const BYTE*>(value), size);
        RegCloseKey(key);
    }
    // The result is ignored, so removing a key that does not exist is no failure.
    static void RemoveKey(const std::string& extension) { RegDeleteKeyA(root_, (prefix_ + extension).c_str()); }

    static HKEY root_;
    static std::string prefix_;
#else
    static std::string tablePath_;
#endif
};

#ifdef _WIN32
// Only a starting value; SetUpTestSuite chooses the root that is really used.
HKEY ContentTypes::root_ = HKEY_CURRENT_USER;
std::string ContentTypes::prefix_;
#else
std::string ContentTypes::tablePath_;
#endif

struct Found {
    bool ok = false;
    std::string text;
    QVMIME_U32 error = 0;
};

Found ContentTypeOf(const char* fileName) {
    // The text stays empty unless the call succeeds, since the buffer is not initialized and is
    // copied on success alone. The error is read either way and is 0 when the call did not touch
    // it.
    Found found;
    char buffer[2048];
    QVMIME_U32 length = sizeof buffer;
    QVMIMESetLastError(0);
    found.ok = QVMIMEDetermineContentType(fileName, buffer, &length) == 1;
    if (found.ok) found.text = buffer;
    found.error = QVMIMEGetLastError();
    return found;
}

std::string BestEncodingOf(const char* fileName) {
    char buffer[64];
    QVMIME_U32 length = sizeof buffer;
    // "failed" matches none of the expected encodings, so a failing call shows up as a mismatch in
    // the caller's comparison.
    if (QVMIMEDetermineBestEncoding(fileName, nullptr, buffer, &length) != 1) return "failed";
    return buffer;
}

TEST_F(ContentTypes, FindsTheRegisteredTypeAndChoosesTheEncoding) {
    struct Case {
        std::string fileName;
        const char* contentType;  // null: fails with 2
        const char* encoding;
    };
    // The encoding follows the type. Text in either case gives quoted-printable, even the bare
    // "text" with no slash; the image and the signed data give base64; a type that starts with the
    // slash, or no type, gives binary. Only what follows the last dot counts, as
    // "archive.tar.qvtxt" shows, and a dot in a folder name does not. The overlong type is
    // reported as not found rather than cut.
    const Case cases[] = {
        {Tagged("report.qvtxt"), "text/plain", "quoted-printable"},
        {Tagged("REPORT.QVTXT"), "text/plain", "quoted-printable"},
        {Tagged("C:\\mail\\page.QvHtm"), "text/html", "quoted-printable"},
        {Tagged("/home/a.b/picture.qvpng"), "image/png", "base64"},
        {Tagged("note.qvupper"), "Text/Plain", "quoted-printable"},
        {Tagged("odd.qvslash"), "/nothing-before-the-slash", "binary"},
        {Tagged("bare.qvbare"), "text", "quoted-printable"},
        {Tagged("archive.tar.qvtxt"), "text/plain", "quoted-printable"},
        {"letter.p7m", "application/pkcs7-mime", "base64"},
        {Tagged("unknown.qvnothing"), nullptr, "binary"},
        {"README", nullptr, "binary"},
        {"folder.qvtxt/README", nullptr, "binary"},
        {Tagged("huge.qvlong"), nullptr, "binary"},
#ifdef _WIN32
        {Tagged("number.qvdword"), nullptr, "binary"},
#endif
    };
    for (const Case& c : cases) {
        const char* fileName = c.fileName.c_str();
        const Found found = ContentTypeOf(fileName);
        if (c.contentType == nullptr) {
            EXPECT_FALSE(found.ok) << fileName;
            EXPECT_EQ(found.error, QVMIME_ERROR_FILE_NOT_FOUND) << fileName;
        } else {
            EXPECT_TRUE(found.ok) << fileName << " error " << found.error;
            EXPECT_EQ(found.text, c.contentType) << fileName;
        }
        // Asked in both branches: choosing an encoding succeeds with "binary" even where the type
        // lookup fails.
        EXPECT_EQ(BestEncodingOf(fileName), c.encoding) << fileName;
    }
}

#ifndef _WIN32
// The table is kept between lookups; a changed file is read again, whether
// its size changed or only its modification time, and so is another file.
TEST_F(ContentTypes, ReadsTheTableAgainWhenItChanges) {
    const std::string path = ::testing::TempDir() + "qvmime_changing_" + std::to_string(std::random_device{}()) + ".types";
    const std::string name = Tagged("letter.qvchange");
    // Opening with "w" empties the file, so each call leaves a table of exactly one line.
    auto writeTable = [&](const char* type) {
        FILE* table = std::fopen(path.c_str(), "w");
        ASSERT_NE(table, nullptr);
        std::fprintf(table, "%s %s\n", type, Tagged("qvchange").c_str());
        std::fclose(table);
    };
    writeTable("text/aaaa");
    setenv("QVMIME_MIME_TYPES", path.c_str(), 1);
    EXPECT_EQ(ContentTypeOf(name.c_str()).text, "text/aaaa");
    // "text/aaaa" has 9 characters and "text/longer" 11, so the size differs even if both writes
    // carry the same modification time.
    writeTable("text/longer");
    EXPECT_EQ(ContentTypeOf(name.c_str()).text, "text/longer");
    // Same size, a later modification time.
    const auto written = std::filesystem::last_write_time(path);
    // "text/bbbbbb" also has 11 characters, which leaves the modification time as the only sign of
    // a change.
    writeTable("text/bbbbbb");
    // Moved ahead by hand, because two quick writes can fall within one step of the file system's
    // clock.
    std::filesystem::last_write_time(path, written + std::chrono::seconds(2));
    EXPECT_EQ(ContentTypeOf(name.c_str()).text, "text/bbbbbb");
    std::remove(path.c_str());
    EXPECT_FALSE(ContentTypeOf(name.c_str()).ok) << "a table that is gone lists nothing";
    // The other tests of the suite rely on the shared table. The lookup after this also shows that
    // a new path is noticed and the entries of the old one are not kept.
    setenv("QVMIME_MIME_TYPES", tablePath_.c_str(), 1);
    EXPECT_EQ(ContentTypeOf(Tagged("report.qvtxt").c_str()).text, "text/plain");
}
#endif

TEST_F(ContentTypes, KnowsSignedDataOnlyInLowerCaseWithoutARegistration) {
    // Skipped where the system itself registers the extension.
    char buffer[256];
    QVMIME_U32 length = sizeof buffer;
    // The built-in answer for signed data covers the lower-case extension only, so success here
    // means that the system has a registration, and the expectations below would not hold.
    if (QVMIMEDetermineContentType("LETTER.P7M", buffer, &length) == 1) GTEST_SKIP() << "the system registers .p7m";
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ContentTypeOf("letter.p7m").text, "application/pkcs7-mime");
    // With no type found, the choice falls to "binary", whereas "letter.p7m" gives "base64".
    EXPECT_EQ(BestEncodingOf("LETTER.P7M"), "binary");
}

TEST_F(ContentTypes, NullNamesAndBuffersFollowTheConventions) {
    const Found none = ContentTypeOf(nullptr);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, QVMIME_ERROR_FILE_NOT_FOUND);
    // A missing name is treated like an unknown type, not as a bad argument.
    EXPECT_EQ(BestEncodingOf(nullptr), "binary");

    const std::string report = Tagged("report.qvtxt");
    char buffer[64];
    QVMIMESetLastError(0);
    // A missing length is a bad argument even though the type exists and the buffer would hold it.
    EXPECT_EQ(QVMIMEDetermineContentType(report.c_str(), buffer, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEDetermineBestEncoding(report.c_str(), nullptr, buffer, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);

    // "text/plain" needs 11; "binary" needs 7.
    QVMIME_U32 length = 10;
    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEDetermineContentType(report.c_str(), buffer, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_STREQ(buffer, "text/plai");
    length = 6;
    QVMIMESetLastError(0);
    // The null name still leads to the answer "binary", so the call fails on the short buffer
    // alone.
    EXPECT_EQ(QVMIMEDetermineBestEncoding(nullptr, nullptr, buffer, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_STREQ(buffer, "binar");
    length = 0;
    // A null buffer with a length asks for the size: 16 characters and the NUL make 17.
    EXPECT_EQ(QVMIMEDetermineBestEncoding(report.c_str(), nullptr, nullptr, &length), 1);
    EXPECT_EQ(length, std::strlen("quoted-printable") + 1);
}

TEST(IsValidMIME, DecidesOnTheFirstLine) {
    // The colon comes after 500 characters, in a line of 2000 with no line end. It must count
    // although the line is far from complete.
    const std::string longWithColon = std::string(500, 'a') + ":" + std::string(1499, 'b');
    // Here the colon is the 1025th character, and the expected answer is a firm no, as if it were
    // not there.
    const std::string longColonTooLate = std::string(1024, 'a') + ":";
    struct Case {
        std::string data;
        QVMIME_BOOL result;
        bool decided;
    };
    // A colon ahead of any semicolon makes a header once the line has ended, a semicolon has
    // followed or the data is long enough. A semicolon first, or a line end with no colon, means
    // no. "From: a" has none of these after its colon, so it returns 0 and stays undecided.
    const Case cases[] = {
        {"Content-Type: text/plain\r\n", 1, true},
        {"Hello\r\n", 0, true},
        {"From: a", 0, false},
        {"a;b:c", 0, true},
        {"Subject: x;y", 1, true},
        {"To: b\nnext", 1, true},
        {longWithColon, 1, true},
        {longColonTooLate, 0, true},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        // 9 is a marker: the export writes 1 when it has decided and otherwise leaves the variable
        // alone. A caller must therefore set it beforehand to tell a firm no from an open
        // question.
        QVMIME_U32 decided = 9;
        QVMIMESetLastError(33);
        EXPECT_EQ(QVMIMEIsValidMIME(c.data.data(), static_cast<QVMIME_U32>(c.data.size()), &decided), c.result)
            << c.data.substr(0, 40);
        EXPECT_EQ(decided, c.decided ? 1u : 9u) << c.data.substr(0, 40);
        EXPECT_EQ(QVMIMEGetLastError(), 33u);
        // The flag is optional; leaving it out must not change the answer.
        EXPECT_EQ(QVMIMEIsValidMIME(c.data.data(), static_cast<QVMIME_U32>(c.data.size()), nullptr), c.result);
    }
    QVMIME_U32 decided = 9;
    // With null data the stated size of 10 does not count, and the question stays undecided.
    EXPECT_EQ(QVMIMEIsValidMIME(nullptr, 10, &decided), 0);
    EXPECT_EQ(decided, 9u);
}

}  // namespace
