// The four out-buffer copies, 8-bit and 16-bit, against every buffer size
// around the text's.
#include "api/out_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "qvmime/qvmime.h"

namespace qvmime::api {
namespace {

// Checks how library strings are copied into caller buffers that may be too small, absent or
// larger than needed. Both typed tests run for char and WideChar, with Copies choosing the
// functions for each type. ForEveryTextAndRoom supplies the texts and sizes; each check builds the
// whole buffer it expects, guard included, and compares it with the real one, so a stray write
// fails as surely as a wrong character.
constexpr uint32_t kGuard = 4;  // characters past the offered size that must stay untouched

// Left undefined, so a character type without a specialization below fails to compile.
template <typename Char>
struct Copies;

template <>
struct Copies<char> {
    using String = HeapString;
    static bool Checked(const String& s, char* b, uint32_t* l, uint32_t& e) { return CopyStringOut(s, b, l, e); }
    static uint32_t Plain(const String& s, char* b, uint32_t* l) { return CopyStringPlain(s, b, l); }
};

template <>
struct Copies<WideChar> {
    using String = WideHeapString;
    static bool Checked(const String& s, WideChar* b, uint32_t* l, uint32_t& e) {
        return CopyWideStringOut(s, b, l, e);
    }
    static uint32_t Plain(const String& s, WideChar* b, uint32_t* l) { return CopyWideStringPlain(s, b, l); }
};

template <typename Char>
class OutBufferCopy : public ::testing::Test {};

using CharTypes = ::testing::Types<char, WideChar>;
TYPED_TEST_SUITE(OutBufferCopy, CharTypes);

template <typename Char>
std::basic_string<Char> Filled(uint32_t n) {
    // '#' occurs in neither test text, so a character written where none belongs shows up.
    return std::basic_string<Char>(n, Char('#'));
}

// One text to copy: the library string, its characters, L and R.
template <typename Char>
struct Text {
    typename Copies<Char>::String source;
    std::basic_string<Char> expected;
    uint32_t length;
    uint32_t required;
};

// Runs check(text, room) for an empty and a 12-character text and every
// buffer size from 0 to two past the size the text needs.
template <typename Char, typename Check>
void ForEveryTextAndRoom(Check&& check) {
    for (const char* text : {"", "Content-Type"}) {
        // The range constructor widens the plain literal one character at a time, so one list of
        // texts serves both types.
        const std::basic_string<Char> expected(text, text + std::char_traits<char>::length(text));
        const uint32_t length = static_cast<uint32_t>(expected.size());
        // The required size counts the terminator, except that an empty text needs 0: 12
        // characters need 13, so rooms 0 to 15 are tried.
        const Text<Char> t{typename Copies<Char>::String(text), expected, length, length == 0 ? 0 : length + 1};
        for (uint32_t room = 0; room <= t.required + 2; ++room) {
            SCOPED_TRACE(std::string(text) + " into " + std::to_string(room));
            check(t, room);
        }
    }
}

TYPED_TEST(OutBufferCopy, CheckedCopyForEveryBufferSize) {
    using Char = TypeParam;
    using C = Copies<Char>;
    ForEveryTextAndRoom<Char>([](const Text<Char>& t, uint32_t room) {
        std::basic_string<Char> buffer = Filled<Char>(room + kGuard);
        uint32_t size = room;
        uint32_t error = 99;
        const bool ok = C::Checked(t.source, buffer.data(), &size, error);
        std::basic_string<Char> want = Filled<Char>(room + kGuard);
        // With no text or no room the call succeeds, only reports the size and must leave the
        // buffer alone, without even a terminator.
        if (t.length == 0 || room == 0) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(size, t.required);
            EXPECT_EQ(error, 0u);
        } else if (room >= t.required) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(size, t.required);
            want.replace(0, t.required, t.expected + Char(0));
        } else {
            // A short buffer gets a terminated prefix and size keeps the offered room: room 5
            // gives "Cont" and a zero, with size still 5.
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, QVMIME_ERROR_MORE_DATA);
            EXPECT_EQ(size, room);
            want.replace(0, room, t.expected.substr(0, room - 1) + Char(0));
        }
        EXPECT_EQ(buffer, want);
        size = 5;
        EXPECT_TRUE(C::Checked(t.source, nullptr, &size, error));
        EXPECT_EQ(size, t.required);
        EXPECT_FALSE(C::Checked(t.source, nullptr, nullptr, error));
        EXPECT_EQ(error, QVMIME_ERROR_INVALID_PARAMETER);
    });
    // A null library string copies as an empty text.
    const typename C::String none;
    uint32_t size = 8;
    uint32_t error = 99;
    std::basic_string<Char> buffer = Filled<Char>(8);
    EXPECT_TRUE(C::Checked(none, buffer.data(), &size, error));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer, Filled<Char>(8));
}

TYPED_TEST(OutBufferCopy, PlainCopyForEveryBufferSize) {
    using Char = TypeParam;
    using C = Copies<Char>;
    ForEveryTextAndRoom<Char>([](const Text<Char>& t, uint32_t room) {
        std::basic_string<Char> buffer = Filled<Char>(room + kGuard);
        uint32_t size = room;
        const uint32_t copied = C::Plain(t.source, buffer.data(), &size);
        EXPECT_EQ(size, t.required);
        std::basic_string<Char> want = Filled<Char>(room + kGuard);
        uint32_t wantCopied = 0;
        if (t.length > 0 && room > 0) {
            // Unlike the checked copy, size reports the full need even when the text is cut. The
            // returned count leaves out the terminator: room 5 copies 4, room 13 copies 12, and
            // room 1 copies 0 but still writes the terminator.
            wantCopied = room >= t.required ? t.length : room - 1;
            want.replace(0, wantCopied + 1, t.expected.substr(0, wantCopied) + Char(0));
        }
        EXPECT_EQ(copied, wantCopied);
        EXPECT_EQ(buffer, want);
        size = 40;
        EXPECT_EQ(C::Plain(t.source, nullptr, &size), 0u);
        EXPECT_EQ(size, t.required);
    });
}

}  // namespace
}  // namespace qvmime::api
