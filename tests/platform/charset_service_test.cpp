// The character-set service: the system's multi-language service on Windows,
// the built-in catalogue on Linux. The answers checked here are the ones
// both give.
#include "platform/charset_service.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <objbase.h>
#endif

#include "support/code_page_calls.h"

namespace qvmime::platform {
namespace {

std::basic_string<WideChar> Wide(const char* text) {
    std::basic_string<WideChar> out;
    for (; *text != '\0'; ++text) out.push_back(static_cast<WideChar>(*text));
    return out;
}

std::string HeaderName(uint32_t codePage) {
    WideChar name[kCharsetNameUnits] = {};
    if (!HeaderCharsetOfCodePage(codePage, name)) return "(none)";
    std::string out;
    for (const WideChar* p = name; *p != 0; ++p) out.push_back(static_cast<char>(*p));
    return out;
}

TEST(CharsetService, GivesTheHeaderNameOfACodePage) {
    struct Case {
        uint32_t codePage;
        const char* name;
    };
    const Case cases[] = {
        {65001, "utf-8"},       {28591, "iso-8859-1"},  {28592, "iso-8859-2"},  {28605, "iso-8859-15"},
        {20866, "koi8-r"},      {1251, "windows-1251"}, {1252, "windows-1252"}, {936, "gb2312"},
        {950, "big5"},          {932, "iso-2022-jp"},   {50220, "iso-2022-jp"}, {50222, "iso-2022-jp"},
        {20127, "us-ascii"},    {65000, "utf-7"},       {1200, "unicode"},      {12345, "(none)"},
        {51949, "euc-kr"},      {38598, "iso-8859-8-i"}, {10029, "x-mac-ce"},   {52936, "hz-gb-2312"},
    };
    for (const Case& c : cases) EXPECT_EQ(HeaderName(c.codePage), c.name) << c.codePage;
}

TEST(CharsetService, GivesTheInternetEncodingOfAName) {
    struct Case {
        const char* name;
        uint32_t codePage;  // 0: unknown
    };
    const Case cases[] = {
        {"utf-8", 65001},       {"UTF-8", 65001},        {"iso-8859-1", 28591},  {"ISO-8859-15", 28605},
        {"gbk", 936},           {"gb2312", 936},         {"big5", 950},          {"shift_jis", 932},
        {"iso-2022-jp", 50220}, {"csISO2022JP", 50221},  {"koi8-r", 20866},      {"windows-1252", 1252},
        {"us-ascii", 20127},    {"euc-jp", 51932},       {"ks_c_5601-1987", 949}, {"utf-7", 65000},
        {"euc-kr", 51949},      {"latin1", 28591},       {"iso-8859-8-i", 38598}, {"ISO-8859-6-E", 28596},
        {"cp1252", 1252},       {"x-mac-ce", 10029},     {"hz-gb-2312", 52936},  {"windows-31j", 932},
        {"x-no-such-set", 0},   {"", 0},
    };
    for (const Case& c : cases) {
        uint32_t codePage = 7;
        const bool known = InternetEncodingOfCharset(Wide(c.name).c_str(), &codePage);
        EXPECT_EQ(known, c.codePage != 0) << c.name;
        EXPECT_EQ(codePage, c.codePage != 0 ? c.codePage : 7u) << c.name;
    }
    uint32_t codePage = 7;
    EXPECT_FALSE(InternetEncodingOfCharset(nullptr, &codePage));
}

TEST(CharsetService, EveryNamedCodePageConverts) {
    // What the service names must be usable to decode text: by the plain
    // conversion, or else by the service's own converter.
    for (const char* name : {"utf-8", "iso-8859-1", "iso-8859-15", "windows-1252", "koi8-r", "shift_jis",
                             "iso-2022-jp", "gb2312", "big5", "euc-jp", "ks_c_5601-1987", "utf-7", "us-ascii",
                             "euc-kr", "iso-8859-8-i", "hz-gb-2312", "x-mac-cyrillic", "cp866", "gb18030"}) {
        uint32_t codePage = 0;
        ASSERT_TRUE(InternetEncodingOfCharset(Wide(name).c_str(), &codePage)) << name;
        WideChar converted[8] = {};
        const bool plain = testing::ToWide(codePage, "abc", -1, nullptr, 0) > 0;
        EXPECT_TRUE(plain || ConvertWithCharsetService(codePage, "abc", 3, converted, 8) == 3) << name << " " << codePage;
    }
}

// Answers are the same from any thread, however many names are asked: more
// than the Windows build remembers, so that older answers make room while
// other threads read them.
TEST(CharsetService, AnswersAlikeFromManyThreadsAndNames) {
    constexpr int kThreads = 4;
    constexpr int kUnknownNames = 150;
    bool right[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &right] {
            bool ok = true;
            for (int i = 0; i < kUnknownNames; ++i) {
                uint32_t codePage = 7;
                const std::string unknown = "x-unknown-" + std::to_string((i * 7 + t * 31) % kUnknownNames);
                ok = ok && !InternetEncodingOfCharset(Wide(unknown.c_str()).c_str(), &codePage) && codePage == 7;
                ok = ok && InternetEncodingOfCharset(Wide(i % 2 == 0 ? "UTF-8" : "utf-8").c_str(), &codePage) &&
                     codePage == 65001;
                ok = ok && HeaderName(i % 2 == 0 ? 28591 : 65001) == (i % 2 == 0 ? "iso-8859-1" : "utf-8");
            }
            right[t] = ok;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(right[t]) << t;
}

#ifdef _WIN32
// A thread whose COM is already initialised in one model keeps it: the
// lookups go through and the thread's state is the same afterwards.
void LookUpAfterInitialising(DWORD model, HRESULT* otherModel, std::string* name, uint32_t* codePage) {
    ASSERT_EQ(CoInitializeEx(nullptr, model), S_OK);
    *name = HeaderName(28605);  // known to the service, not to the fallback table
    InternetEncodingOfCharset(Wide("iso-8859-15").c_str(), codePage);
    const DWORD other = model == COINIT_MULTITHREADED ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    *otherModel = CoInitializeEx(nullptr, other);
    if (SUCCEEDED(*otherModel)) CoUninitialize();
    CoUninitialize();
}

TEST(CharsetService, KeepsTheCallersComState) {
    for (const DWORD model : {static_cast<DWORD>(COINIT_APARTMENTTHREADED), static_cast<DWORD>(COINIT_MULTITHREADED)}) {
        HRESULT otherModel = S_OK;
        std::string name;
        uint32_t codePage = 0;
        std::thread worker(LookUpAfterInitialising, model, &otherModel, &name, &codePage);
        worker.join();
        EXPECT_EQ(name, "iso-8859-15") << model;
        EXPECT_EQ(codePage, 28605u) << model;
        EXPECT_EQ(otherModel, RPC_E_CHANGED_MODE) << "the thread is still in model " << model;
    }
}

TEST(CharsetService, UninitialisesWhatEachLookupInitialised) {
    std::thread worker([] {
        EXPECT_EQ(HeaderName(65001), "utf-8");
        // COM is not left initialised: the first initialisation is a new one.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    });
    worker.join();
}
#endif

}  // namespace
}  // namespace qvmime::platform
