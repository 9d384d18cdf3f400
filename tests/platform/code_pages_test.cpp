#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/platform.h"
#include "support/wide_text.h"

namespace qvmime::platform {
namespace {

using testing::Printable;
using testing::WideText;

constexpr uint32_t kUtf8 = 65001;
constexpr uint32_t kErrorInsufficientBuffer = 122;

std::string Narrow(uint32_t codePage, const WideText& text) {
    const int size = WideToMultiByte(codePage, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) EXPECT_EQ(WideToMultiByte(codePage, text.data(), static_cast<int>(text.size()), out.data(), size), size);
    return out;
}

WideText Widen(uint32_t codePage, const std::string& bytes) {
    const int size = MultiByteToWide(codePage, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    WideText out(static_cast<size_t>(size > 0 ? size : 0), 0);
    if (size > 0) EXPECT_EQ(MultiByteToWide(codePage, bytes.data(), static_cast<int>(bytes.size()), out.data(), size), size);
    return out;
}

struct RoundTripCase {
    uint32_t codePage;
    const char* bytes;
    const WideChar* text;
};

TEST(CodePages, ConvertsBothWaysInEveryListedCodePage) {
    const RoundTripCase cases[] = {
        {28591, "caf\xE9", QV_W("caf\u00E9")},
        {1252, "\x80 5", QV_W("\u20AC 5")},
        {kUtf8, "\xE2\x82\xAC\xF0\x9F\x98\x80", QV_W("\u20AC\U0001F600")},
        {932, "\x82\xA0", QV_W("\u3042")},
        {936, "\xC4\xE3", QV_W("\u4F60")},
        {949, "\xB0\xA1", QV_W("\uAC00")},
        {950, "\xA4\xA4", QV_W("\u4E2D")},
        {20866, "\xC1", QV_W("\u0430")},
        {20127, "plain", QV_W("plain")},
        {51949, "\xB0\xA1", QV_W("\uAC00")},
        {50220, "\x1B$B$\"\x1B(B", QV_W("\u3042")},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.codePage);
        if (!IsKnownCodePage(c.codePage)) {
#ifdef _WIN32
            continue;  // Wine lacks a few of the system's code pages
#else
            ADD_FAILURE() << "the conversion table lacks " << c.codePage;
            continue;
#endif
        }
        EXPECT_EQ(Printable(Widen(c.codePage, c.bytes).c_str()), Printable(c.text));
        EXPECT_EQ(Narrow(c.codePage, c.text), std::string(c.bytes));
    }
}

TEST(CodePages, AnsiCodePageRoundTripsAscii) {
    EXPECT_EQ(Printable(Widen(kAnsiCodePage, "Subject: x").c_str()), "Subject: x");
    EXPECT_EQ(Narrow(kAnsiCodePage, QV_W("Subject: x")), "Subject: x");
}

TEST(CodePages, SizeQueryCountsTheTerminatorOfATerminatedText) {
    EXPECT_EQ(MultiByteToWide(kUtf8, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(WideToMultiByte(kUtf8, QV_W("\u20AC"), -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWide(kUtf8, "abc", 3, nullptr, 0), 3);

    WideChar out[4] = {1, 1, 1, 1};
    EXPECT_EQ(MultiByteToWide(kUtf8, "abc", -1, out, 4), 4);
    EXPECT_EQ(out[3], 0);
}

// Every conversion of a terminated text ends in exactly one terminator,
// also where the converter would take the NUL for an invalid byte (UTF-7).
TEST(CodePages, TerminatedTextEndsInOneTerminatorInEveryCodePage) {
    const RoundTripCase cases[] = {
        {65000, "+ZeVnLIqe-", QV_W("\u65E5\u672C\u8A9E")},
        {65000, "a+AGE", QV_W("aa")},
        {28591, "caf\xE9", QV_W("caf\u00E9")},
        {50220, "\x1B$B$\"\x1B(B", QV_W("\u3042")},
        {kUtf8, "\xE2\x82\xAC", QV_W("\u20AC")},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        if (!IsKnownCodePage(c.codePage)) continue;  // Wine lacks a few code pages
        const WideText expected = WideText(c.text) + WideText(1, 0);
        const int size = MultiByteToWide(c.codePage, c.bytes, -1, nullptr, 0);
        ASSERT_EQ(size, static_cast<int>(expected.size()));
        WideText out(expected.size(), 1);
        ASSERT_EQ(MultiByteToWide(c.codePage, c.bytes, -1, out.data(), size), size);
        EXPECT_EQ(Printable(out.c_str()), Printable(c.text));
        EXPECT_EQ(out.back(), 0);
    }
}

TEST(CodePages, TooSmallOutputFailsWith122) {
    WideChar wide[3];
    SetLastErrorValue(0);
    EXPECT_EQ(MultiByteToWide(kUtf8, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastErrorValue(), kErrorInsufficientBuffer);
    char narrow[2];
    SetLastErrorValue(0);
    EXPECT_EQ(WideToMultiByte(kUtf8, QV_W("\u20AC"), -1, narrow, 2), 0);
    EXPECT_EQ(GetLastErrorValue(), kErrorInsufficientBuffer);
}

TEST(CodePages, UnknownCodePageAndEmptyInputFail) {
    WideChar wide[8];
    char narrow[8];
    EXPECT_FALSE(IsKnownCodePage(12345));
    EXPECT_EQ(MultiByteToWide(12345, "a", -1, wide, 8), 0);
    EXPECT_EQ(WideToMultiByte(12345, QV_W("a"), -1, narrow, 8), 0);
    EXPECT_EQ(MultiByteToWide(kUtf8, "a", 0, wide, 8), 0);
    EXPECT_EQ(MultiByteToWide(kUtf8, nullptr, -1, wide, 8), 0);
}

TEST(CodePages, InvalidInputBecomesReplacementCharacter) {
    struct Case {
        const char* bytes;
        const WideChar* text;
    };
    const Case cases[] = {
        {"a\xFF" "b", QV_W("a\uFFFDb")},
        {"\xC3", QV_W("\uFFFD")},                 // cut after the lead byte
        {"\xE2\x82" "x", QV_W("\uFFFDx")},         // one replacement for the whole cut sequence
        {"\xC0\xAF", QV_W("\uFFFD\uFFFD")},        // an overlong form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Printable(Widen(kUtf8, c.bytes).c_str()), Printable(c.text));
    }
}

TEST(CodePages, UnrepresentableCharacterBecomesQuestionMark) {
    EXPECT_EQ(Narrow(1252, QV_W("a\u3042b")), "a?b");
    EXPECT_EQ(Narrow(28591, QV_W("\u4E00")), "?");
    // An unpaired surrogate has no UTF-8 form: U+FFFD stands in.
    const WideChar lone[] = {'x', static_cast<WideChar>(0xD800), 'y', 0};
    EXPECT_EQ(Narrow(kUtf8, lone), "x\xEF\xBF\xBDy");
}

TEST(CodePages, Utf8RoundTripsAnyValidText) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<uint32_t> pick(1, 0x10FFFF);
    for (int round = 0; round < 200; ++round) {
        WideText text;
        for (int i = 0; i < 12; ++i) {
            uint32_t cp = pick(random);
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'a';
            if (cp >= 0x10000) {
                cp -= 0x10000;
                text.push_back(static_cast<WideChar>(0xD800 + (cp >> 10)));
                text.push_back(static_cast<WideChar>(0xDC00 + (cp & 0x3FF)));
            } else {
                text.push_back(static_cast<WideChar>(cp));
            }
        }
        ASSERT_EQ(Printable(Widen(kUtf8, Narrow(kUtf8, text)).c_str()), Printable(text.c_str()));
    }
}

}  // namespace
}  // namespace qvmime::platform
