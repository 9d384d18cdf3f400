/*
 * Checks the conversions between the bytes of a code page and UTF-16. Narrow and Widen convert a
 * whole text in two calls, a size query and then the conversion itself, and the table-driven tests
 * compare their results as printable text or as hexadecimal units. The tests of terminators, short
 * buffers and refused input call ToWide and ToNarrow directly, since there the returned count and
 * the error code are what matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/platform.h"
#include "support/code_page_calls.h"
#include "support/wide_text.h"

namespace qvmime::platform {
namespace {

using testing::Printable;
using testing::ToNarrow;
using testing::ToWide;
using testing::WideText;

constexpr uint32_t kUtf8 = 65001;
constexpr uint32_t kErrorInsufficientBuffer = 122;

// Asks for the size, then converts into a buffer of exactly that size and expects the same count
// again. The length is passed explicitly, so no terminator is counted or written. A failed size
// query gives an empty string, which the caller notices only by comparing it with the text it
// expects.
std::string Narrow(uint32_t codePage, const WideText& text) {
    const int size = ToNarrow(codePage, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) EXPECT_EQ(ToNarrow(codePage, text.data(), static_cast<int>(text.size()), out.data(), size), size);
    return out;
}

// The counterpart of Narrow, with the same two calls and the same empty result on failure. Sizes
// are counted in UTF-16 units here, so a character outside the basic plane takes two.
WideText Widen(uint32_t codePage, const std::string& bytes) {
    const int size = ToWide(codePage, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    WideText out(static_cast<size_t>(size > 0 ? size : 0), 0);
    if (size > 0) EXPECT_EQ(ToWide(codePage, bytes.data(), static_cast<int>(bytes.size()), out.data(), size), size);
    return out;
}

// Each pair must hold in both directions, so the bytes have to be the very form the encoder
// writes; for 50220 that includes the closing escape back to ASCII. Both fields end at their first
// NUL and cannot contain one.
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
        // On Windows the system supplies the code pages and a missing one is passed over;
        // elsewhere its absence is a failure.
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

// Bytes written as hexadecimal pairs, "1B 24 42".
std::string Bytes(const char* hex) {
    std::string out;
    // The loop has no step of its own: a space advances by one and a pair of digits by two.
    for (const char* p = hex; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // "1B" becomes the byte 27. Two characters are taken at a time, so digits must come in
        // complete pairs; a single one at the end would carry the pointer past the terminator.
        out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// UTF-16 units as four hexadecimal digits each, separated by spaces.
std::string Units(const WideText& text) {
    std::string out;
    // Room for a space, four digits and the terminator, six characters in all.
    char unit[8];
    for (const WideChar c : text) {
        // The separator is left out before the first unit, so the result matches the tables
        // without trimming. The cast gives %X the unsigned int it requires.
        std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

// Bytes in a code page and the UTF-16 units Windows decodes them to.
struct DecodeCase {
    // The units are compared as text, so they must be written as Units prints them: upper case,
    // four digits, one space between. A character outside the basic plane is listed as its
    // surrogate pair, such as "D840 DC00".
    uint32_t codePage;
    const char* bytes;
    const char* units;
};

// Taking the array by reference lets the compiler deduce its length, so a table can grow without a
// count to maintain.
template <size_t N>
void ExpectDecodes(const DecodeCase (&cases)[N]) {
    for (const DecodeCase& c : cases) {
        // Names the code page and the bytes in a failure message, since all rows share one
        // EXPECT_EQ.
        SCOPED_TRACE(std::to_string(c.codePage) + ": " + c.bytes);
        EXPECT_EQ(Units(Widen(c.codePage, Bytes(c.bytes))), c.units);
    }
}

// Sample characters of every code page that a character-set name can lead
// to, decoded as Windows decodes them; the same table holds on both builds.
// The samples take the places where tables differ: the extension rows of the
// Japanese code page and its ISO-2022 and EUC forms, the euro, bytes that
// Windows' tables read as C1 controls, and older editions of a standard.
TEST(CodePages, DecodesSampleCharactersAsWindowsDoes) {
    // These rows are decoded only, never encoded back, because several byte forms may lead to one
    // character: the three rows of 50932 reach U+2116 by an escape sequence, by AD E2 and by 87
    // 82. In 20127 the byte C1 loses its top bit and reads as 41. Unknown code pages are not
    // skipped here: Widen would return an empty text and the row would fail.
    const DecodeCase cases[] = {
        {437, "80 9B E0", "00C7 00A2 03B1"},
        {737, "80 E0", "0391 03C9"},
        {775, "80 D0", "0106 0105"},
        {850, "D5 A4", "0131 00F1"},
        {852, "A5 D8", "0105 011B"},
        {855, "80 E7", "0452 0443"},
        {857, "80 98", "00C7 0130"},
        {860, "80 86", "00C7 00C1"},
        {861, "8B 9E", "00D0 20A7"},
        {862, "80 A0", "05D0 00E1"},
        {863, "84 98", "00C2 00A4"},
        {864, "9B C1 F0", "009B FE80 FE7D"},
        {865, "9B AF", "00F8 00A4"},
        {866, "80 EF F0", "0410 044F 0401"},
        {869, "81 8A", "0081 00A6"},
        {874, "81 A1 DF", "0081 0E01 0E3F"},
        {932, "87 82 87 40 87 54 87 54 ED 40 FA 40 FA 55 82 A0 5C 7E B1 DF 80", "2116 2460 2160 2160 7E8A 2170 FFE4 3042 005C 007E FF71 FF9F 0080"},
        {936, "80 C4 E3 A1 A4", "20AC 4F60 00B7"},
        {949, "81 41 C7 D1 B1 B9 80", "AC02 D55C AD6D 0080"},
        {950, "A1 45 A1 C3 F9 F9 A4 A4", "2027 FFE3 2550 4E2D"},
        {1250, "80 81 A5 B9", "20AC 0081 0104 0105"},
        {1251, "80 98 C0 FF", "0402 0098 0410 044F"},
        {1252, "80 81 9D 9F E9", "20AC 0081 009D 0178 00E9"},
        {1253, "80 81 C1", "20AC 0081 0391"},
        {1254, "80 81 D0 FD", "20AC 0081 011E 0131"},
        {1255, "80 CA E0", "20AC 05BA 05D0"},
        {1256, "80 81 C7", "20AC 067E 0627"},
        {1257, "80 81 C0", "20AC 0081 0104"},
        {1258, "80 81 D2", "20AC 0081 0309"},
        {10000, "80 BD C6 DB", "00C4 2126 2206 20AC"},
        {10007, "80 B6 DF", "0410 2202 044F"},
        {10017, "A2 B6", "0490 0491"},
        {10029, "80 81", "00C4 0100"},
        {20127, "41 C1", "0041 0041"},
        {20866, "C1 E1 BF", "0430 0410 00A9"},
        {21866, "A4 AE BE", "0454 045E 040E"},
        {28591, "A4 E9", "00A4 00E9"},
        {28592, "A1 B1", "0104 0105"},
        {28593, "A1 A6", "0126 0124"},
        {28594, "A2 B3", "0138 0157"},
        {28595, "B0 F1", "0410 0451"},
        {28596, "C7 E3", "0627 0643"},
        {28597, "A1 A2 C1", "02BD 02BC 0391"},
        {28598, "AF E0 FA", "203E 05D0 05EA"},
        {28599, "D0 FD", "011E 0131"},
        {28603, "A1 C0", "201D 0104"},
        {28605, "A4 BC BD", "20AC 0152 0153"},
        {38598, "E0 F9", "05D0 05E9"},
        {50220, "1B 24 42 2D 62 2D 21 2D 35 1B 28 42 1B 24 42 24 22 24 24 1B 28 42", "2116 2460 2160 3042 3044"},
        {50221, "1B 28 49 31 32 1B 28 42 41", "FF71 FF72 0041"},
        {50222, "0E 31 32 0F 41 1B 24 42 2D 62 1B 28 42", "FF71 FF72 0041 2116"},
        {50225, "1B 24 29 43 0E 30 21 30 23 0F 41", "AC00 AC04 0041"},
        {51932, "AD E2 AD A1 AD B5 8E B1 A4 A2", "2116 2460 2160 FF71 3042"},
        {51936, "C4 E3 BA C3", "4F60 597D"},
        {51949, "B0 A1 C7 D1 B1 B9", "AC00 D55C AD6D"},
        {52936, "7E 7B 3C 3A 7E 7D 41 7E 7E", "5DF1 0041 007E"},
        {54936, "D6 D0 A1 A4 95 32 82 36", "4E2D 00B7 D840 DC00"},
        {50932, "1B 24 42 2D 62 1B 28 42", "2116"},
        {50932, "AD E2 A4 A2", "2116 3042"},
        {50932, "87 82 82 A0", "2116 3042"},
        {50949, "1B 24 29 43 0E 30 21 0F 20 B0 A1", "AC00 0020 AC00"},
        {1200, "41 00 42 30", "0041 3042"},
        {1201, "00 41 30 42", "0041 3042"},
        {65000, "2B 5A 65 56 6E 4C 49 71 65 2D", "65E5 672C 8A9E"},
    };
    ExpectDecodes(cases);
}

// What the ISO-2022 and EUC forms do not allow becomes U+FFFD, one for each
// character's worth of bytes, and what follows still decodes.
TEST(CodePages, DerivedFormsReplaceWhatTheyDoNotAllow) {
    // How much one U+FFFD covers depends on the form. In the 51932 row the three bytes 8F B0 A1
    // give one, 41 still decodes, and the lone A4 at the end gives another. In the row with 1B 25
    // 41 only the escape byte is replaced, and the two bytes after it stay as text.
    const DecodeCase cases[] = {
        {50220, "1B 24 28 44 30 21 1B 28 42 41", "FFFD 0041"},  // JIS X 0212 has no place in 932
        {50220, "1B 24 42 24 1B 28 42 41", "FFFD 0041"},        // half a pair before the escape
        {50220, "1B 25 41", "FFFD 0025 0041"},                  // an escape of no known set
        {51932, "8F B0 A1 41 A4", "FFFD 0041 FFFD"},
        {50225, "1B 24 29 43 0E 30 0F", "FFFD"},
        {52936, "7E 7B 3C 7E 7D", "FFFD"},
    };
    ExpectDecodes(cases);
    // The size query and the terminator follow the plain conversions.
    EXPECT_EQ(ToWide(50220, "\x1B$B-b\x1B(B", -1, nullptr, 0), 2);
    // One unit too few: the character and its terminator need two, as the size query just showed.
    WideChar small[1];
    uint32_t code = 0;
    EXPECT_EQ(ToWide(50220, "\x1B$B-b\x1B(B", -1, small, 1, &code), 0);
    EXPECT_EQ(code, kErrorInsufficientBuffer);
}

// Only ASCII is used, because the ANSI code page in force can differ from one system to another.
TEST(CodePages, AnsiCodePageRoundTripsAscii) {
    EXPECT_EQ(Printable(Widen(kAnsiCodePage, "Subject: x").c_str()), "Subject: x");
    EXPECT_EQ(Narrow(kAnsiCodePage, QV_W("Subject: x")), "Subject: x");
}

// A length of -1 means that the text ends at its NUL, which is then converted and counted: "abc"
// gives 4, but 3 with an explicit length. The euro sign takes three bytes in UTF-8, hence 4 with
// its terminator.
TEST(CodePages, SizeQueryCountsTheTerminatorOfATerminatedText) {
    EXPECT_EQ(ToWide(kUtf8, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(ToNarrow(kUtf8, QV_W("\u20AC"), -1, nullptr, 0), 4);
    EXPECT_EQ(ToWide(kUtf8, "abc", 3, nullptr, 0), 3);

    // Filled with ones, so the zero found at the end must have been written by the conversion.
    WideChar out[4] = {1, 1, 1, 1};
    EXPECT_EQ(ToWide(kUtf8, "abc", -1, out, 4), 4);
    EXPECT_EQ(out[3], 0);
}

// Every conversion of a terminated text ends in exactly one terminator,
// also where the converter would take the NUL for an invalid byte (UTF-7).
TEST(CodePages, TerminatedTextEndsInOneTerminatorInEveryCodePage) {
    // The bytes need not be what an encoder would write, since only decoding is tested. "a+AGE"
    // ends inside its base64 run, with no closing hyphen, so the NUL follows directly on encoded
    // characters.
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
        // The terminator is appended by hand, because a WideText built from a literal stops before
        // it.
        const WideText expected = WideText(c.text) + WideText(1, 0);
        const int size = ToWide(c.codePage, c.bytes, -1, nullptr, 0);
        ASSERT_EQ(size, static_cast<int>(expected.size()));
        WideText out(expected.size(), 1);
        ASSERT_EQ(ToWide(c.codePage, c.bytes, -1, out.data(), size), size);
        // Printable reads up to the first NUL, so a terminator that came too early would show as a
        // shortened text; the check of the last unit catches one that is absent.
        EXPECT_EQ(Printable(out.c_str()), Printable(c.text));
        EXPECT_EQ(out.back(), 0);
    }
}

TEST(CodePages, TooSmallOutputFailsWith122) {
    // "abc" needs four units with its terminator and gets three; the euro sign needs four bytes
    // and gets two.
    WideChar wide[3];
    uint32_t code = 0;
    EXPECT_EQ(ToWide(kUtf8, "abc", -1, wide, 3, &code), 0);
    EXPECT_EQ(code, kErrorInsufficientBuffer);
    char narrow[2];
    // Cleared so that the second check cannot pass on the code left by the first.
    code = 0;
    EXPECT_EQ(ToNarrow(kUtf8, QV_W("\u20AC"), -1, narrow, 2, &code), 0);
    EXPECT_EQ(code, kErrorInsufficientBuffer);
}

TEST(CodePages, UnknownCodePageAndEmptyInputFail) {
    // Both buffers are large enough for the one-letter inputs, so a result of 0 below comes from
    // the code page or the input, not from lack of room.
    WideChar wide[8];
    char narrow[8];
    EXPECT_FALSE(IsKnownCodePage(12345));
    EXPECT_EQ(ToWide(12345, "a", -1, wide, 8), 0);
    EXPECT_EQ(ToNarrow(12345, QV_W("a"), -1, narrow, 8), 0);
    // An explicit length of 0 is refused rather than answered with an empty text. As 0 is also the
    // failure result, Narrow and Widen convert only when the size query gave more than that.
    EXPECT_EQ(ToWide(kUtf8, "a", 0, wide, 8), 0);
    EXPECT_EQ(ToWide(kUtf8, nullptr, -1, wide, 8), 0);
}

TEST(CodePages, InvalidInputBecomesReplacementCharacter) {
    struct Case {
        const char* bytes;
        const WideChar* text;
    };
    // The count of replacements follows how far a sequence was valid: E2 82 is a proper beginning
    // and gives one, while C0 can never begin a character, so C0 and AF give one each. The literal
    // with FF is split because the b after it would be read as another hexadecimal digit.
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
    // One question mark stands for the whole character, and the letters around it are kept.
    EXPECT_EQ(Narrow(1252, QV_W("a\u3042b")), "a?b");
    EXPECT_EQ(Narrow(28591, QV_W("\u4E00")), "?");
    // An unpaired surrogate has no UTF-8 form: U+FFFD stands in.
    const WideChar lone[] = {'x', static_cast<WideChar>(0xD800), 'y', 0};
    EXPECT_EQ(Narrow(kUtf8, lone), "x\xEF\xBF\xBDy");
}

TEST(CodePages, Utf8RoundTripsAnyValidText) {
    // The fixed seed makes every run of a build use the same texts, so a failure can be repeated.
    std::mt19937 random(20261222);
    // Starts at 1 because the comparison below goes through c_str, which would stop at a NUL.
    std::uniform_int_distribution<uint32_t> pick(1, 0x10FFFF);
    for (int round = 0; round < 200; ++round) {
        WideText text;
        for (int i = 0; i < 12; ++i) {
            uint32_t cp = pick(random);
            // An unpaired surrogate would come back as U+FFFD, so values from that range are
            // swapped for a letter.
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'a';
            // Splits the value into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
            // bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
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
