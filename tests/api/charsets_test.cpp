// QVMIMEConvertCharsetToString through the public header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "qvmime/qvmime.h"

#ifdef _WIN32
#include <windows.h>  // the system services these tests set up or watch
#endif

namespace {

// Asks the export for charset names and checks its return value, the text, the reported length and
// the last-error value. The first two tests cover known and unknown code pages, the third the ways
// a caller can pass its buffer. The length goes in as the buffer's capacity and comes back as the
// size needed with the NUL, so it is set again before a new buffer is tried. On Windows one more
// test makes the call on a thread of its own, because a COM mode belongs to a thread.
TEST(ConvertCharsetToString, NamesCodePagesAsHeadersDo) {
    struct Case {
        QVMIME_U32 codePage;
        const char* expected;
    };
    // Answers that the system's service and the fallback table agree on, and
    // the two code pages answered without the service.
    const Case cases[] = {
        {1250, "windows-1250"}, {0, "US-ASCII"},      {50222, "iso-2022-jp"}, {50220, "iso-2022-jp"},
        {65001, "utf-8"},       {28591, "iso-8859-1"}, {20866, "koi8-r"},      {950, "big5"},
        {28605, "iso-8859-15"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        QVMIME_U32 length = sizeof buffer;
        ASSERT_EQ(QVMIMEConvertCharsetToString(c.codePage, buffer, &length), 1) << c.codePage;
        EXPECT_STREQ(buffer, c.expected) << c.codePage;
        // The NUL is counted: "utf-8" has 5 characters and reports 6.
        EXPECT_EQ(length, std::strlen(c.expected) + 1) << c.codePage;
    }
}

TEST(ConvertCharsetToString, FailsWithNoCharsetForAnUnknownCodePage) {
    char buffer[64] = "untouched";
    QVMIME_U32 length = sizeof buffer;
    // Cleared first, so the code read below must come from this call and not from an earlier one.
    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEConvertCharsetToString(12345, buffer, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_CHARSET);
    EXPECT_STREQ(buffer, "untouched");
}

TEST(ConvertCharsetToString, FollowsTheOutBufferConvention) {
    // "windows-1250" has 12 characters and needs 13.
    QVMIME_U32 length = 0;
    ASSERT_EQ(QVMIMEConvertCharsetToString(1250, nullptr, &length), 1);
    EXPECT_EQ(length, 13u);

    char buffer[13];
    std::memset(buffer, 'z', sizeof buffer);
    // One less than needed: the call fails, yet writes 11 characters and a NUL. The length stays
    // 12, so only the query with a null buffer tells the caller that 13 are needed.
    length = 12;
    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEConvertCharsetToString(1250, buffer, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_EQ(length, 12u);
    EXPECT_STREQ(buffer, "windows-125");

    QVMIMESetLastError(0);
    EXPECT_EQ(QVMIMEConvertCharsetToString(1250, buffer, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);

    // A marker value: success must leave it alone.
    QVMIMESetLastError(42);
    length = 13;
    EXPECT_EQ(QVMIMEConvertCharsetToString(1250, buffer, &length), 1);
    EXPECT_STREQ(buffer, "windows-1250");
    EXPECT_EQ(QVMIMEGetLastError(), 42u);
}

#ifdef _WIN32
// A caller thread that chose single-threaded COM before calling keeps it, and
// its lookups still reach the system's service (the fallback table has no
// name for 28605).
TEST(ConvertCharsetToString, AnswersOnAThreadThatChoseSingleThreadedCom) {
    using InitializeFunction = HRESULT(WINAPI*)(void*, DWORD);
    using UninitializeFunction = void(WINAPI*)();
    constexpr DWORD kMultithreaded = 0x0;
    constexpr DWORD kApartmentThreaded = 0x2;
    constexpr HRESULT kChangedMode = static_cast<HRESULT>(0x80010106);
    // The functions are looked up at run time, so the library has to stay loaded until the thread
    // that calls them has been joined.
    HMODULE ole = LoadLibraryA("ole32.dll");
    ASSERT_NE(ole, nullptr);
    const auto initialize =
        reinterpret_cast<InitializeFunction>(reinterpret_cast<void*>(GetProcAddress(ole, "CoInitializeEx")));
    const auto uninitialize =
        reinterpret_cast<UninitializeFunction>(reinterpret_cast<void*>(GetProcAddress(ole, "CoUninitialize")));
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(uninitialize, nullptr);

    HRESULT first = E_FAIL;
    HRESULT afterwards = S_OK;
    std::string name;
    std::thread caller([&] {
        first = initialize(nullptr, kApartmentThreaded);
        char buffer[64] = {};
        QVMIME_U32 length = sizeof buffer;
        if (QVMIMEConvertCharsetToString(28605, buffer, &length) == 1) name = buffer;
        // Asking for the other mode is a probe. It is refused while the thread is still
        // single-threaded; had the lookup ended the caller's COM session, it would succeed.
        afterwards = initialize(nullptr, kMultithreaded);
        // A successful initialization needs its own matching call, a refused one must not get any.
        // The call after this one pairs with the first initialization.
        if (SUCCEEDED(afterwards)) uninitialize();
        uninitialize();
    });
    caller.join();
    FreeLibrary(ole);
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(name, "iso-8859-15");
    EXPECT_EQ(afterwards, kChangedMode);
}
#endif

}  // namespace
