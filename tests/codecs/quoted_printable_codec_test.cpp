/*
 * Checks the codec that turns a whole buffer into quoted-printable text and back. Tables fix the
 * encoder's escapes and line breaks and what the decoder does with broken escapes; random bytes
 * then have to survive the round trip.
 */
#include "codecs/quoted_printable_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "buffer_codec_helpers.h"
#include "recording_stream.h"

namespace qvmime {
namespace {

std::string Encoded(const std::string& data) { return testing::EncodedBy<QuotedPrintableCodec>(data); }
std::string Decoded(const char* text) { return testing::DecodedBy<QuotedPrintableCodec>(text); }

TEST(QuotedPrintableCodec, EncodesWithTheBodyRules) {
    struct Case {
        std::string data;
        std::string expected;
    };
    // A dot at a line start is escaped, and so is a space with nothing after it. 80 letters break
    // after 72, leaving 8 for the second line, while CR LF in the data stays a line break.
    const Case cases[] = {
        {"", "(null)"},
        {"what? a_b c", "what? a_b c"},
        {"end with space ", "end with space=20"},
        {".dot=\xe9", "=2Edot=3D=E9"},
        {"line\r\nbreak", "line\r\nbreak"},
        {std::string(80, 'p'), std::string(72, 'p') + "=\r\n" + std::string(8, 'p')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Encoded(c.data)) << c.data;
    }
}

TEST(QuotedPrintableCodec, DecodesSoftBreaksEscapesAndMalformedText) {
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
    };
    // An escape with wrong digits is kept as text, but one cut off by the end is dropped: "abc=4"
    // gives "abc".
    const Case cases[] = {
        {"null text", nullptr, ""},
        {"soft line break first", "=\r\nabc", "abc"},
        {"lower-case escapes", "=c3=a9t=e9", "\xc3\xa9t\xe9"},
        {"malformed escape", "a=zz", "a=zz"},
        {"unfinished escape", "abc=4", "abc"},
        {"soft line break with LF only", "a=\nb=\n", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Decoded(c.text)) << c.name;
    }
}

TEST(QuotedPrintableCodec, DecodesWhatItEncodes) {
    std::mt19937 random(22);
    // Starts at 1 because no data encodes to a null pointer, not to an empty text.
    for (size_t length = 1; length <= 3000; length += 1 + random() % 11) {
        const std::string data = testing::RandomBytes(length, random);
        ASSERT_EQ(data, Decoded(Encoded(data).c_str())) << "length " << length;
    }
}

}  // namespace
}  // namespace qvmime
