// The four out-buffer copies, 8-bit and 16-bit, against every buffer size
// around the text's.
#include "api/out_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "qvmime/qvmime.h"

namespace qvmime::api {
namespace {

constexpr uint32_t kGuard = 4;  // characters past the offered size that must stay untouched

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
    return std::basic_string<Char>(n, Char('#'));
}

TYPED_TEST(OutBufferCopy, CheckedCopyForEveryBufferSize) {
    using Char = TypeParam;
    using C = Copies<Char>;
    for (const char* text : {"", "Content-Type"}) {
        const typename C::String source(text);
        const std::basic_string<Char> expected(text, text + std::char_traits<char>::length(text));
        const uint32_t length = static_cast<uint32_t>(expected.size());
        const uint32_t required = length == 0 ? 0 : length + 1;
        for (uint32_t room = 0; room <= required + 2; ++room) {
            SCOPED_TRACE(std::string(text) + " into " + std::to_string(room));
            std::basic_string<Char> buffer = Filled<Char>(room + kGuard);
            uint32_t size = room;
            uint32_t error = 99;
            const bool ok = C::Checked(source, buffer.data(), &size, error);
            std::basic_string<Char> want = Filled<Char>(room + kGuard);
            if (length == 0 || room == 0) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(size, required);
                EXPECT_EQ(error, 0u);
            } else if (room >= required) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(size, required);
                want.replace(0, required, expected + Char(0));
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, QVMIME_ERROR_MORE_DATA);
                EXPECT_EQ(size, room);
                want.replace(0, room, expected.substr(0, room - 1) + Char(0));
            }
            EXPECT_EQ(buffer, want);
        }
        uint32_t size = 5;
        uint32_t error = 0;
        EXPECT_TRUE(C::Checked(source, nullptr, &size, error));
        EXPECT_EQ(size, required);
        EXPECT_FALSE(C::Checked(source, nullptr, nullptr, error));
        EXPECT_EQ(error, QVMIME_ERROR_INVALID_PARAMETER);
    }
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
    for (const char* text : {"", "Content-Type"}) {
        const typename C::String source(text);
        const std::basic_string<Char> expected(text, text + std::char_traits<char>::length(text));
        const uint32_t length = static_cast<uint32_t>(expected.size());
        const uint32_t required = length == 0 ? 0 : length + 1;
        for (uint32_t room = 0; room <= required + 2; ++room) {
            SCOPED_TRACE(std::string(text) + " into " + std::to_string(room));
            std::basic_string<Char> buffer = Filled<Char>(room + kGuard);
            uint32_t size = room;
            const uint32_t copied = C::Plain(source, buffer.data(), &size);
            EXPECT_EQ(size, required);
            std::basic_string<Char> want = Filled<Char>(room + kGuard);
            uint32_t wantCopied = 0;
            if (length > 0 && room > 0) {
                wantCopied = room >= required ? length : room - 1;
                want.replace(0, wantCopied + 1, expected.substr(0, wantCopied) + Char(0));
            }
            EXPECT_EQ(copied, wantCopied);
            EXPECT_EQ(buffer, want);
        }
        uint32_t size = 40;
        EXPECT_EQ(C::Plain(source, nullptr, &size), 0u);
        EXPECT_EQ(size, required);
    }
}

}  // namespace
}  // namespace qvmime::api
