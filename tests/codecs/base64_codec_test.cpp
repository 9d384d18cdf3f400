/*
 * Checks the codec that turns a whole buffer into base64 text and back. Tables fix the exact
 * output, including how loosely malformed text is read; random data then makes the round trip,
 * both through the codec's own text and through the text of Base64EncodeStream, whose line breaks
 * the codec must skip. The helpers use a fresh codec per call, so no result depends on an earlier
 * one.
 */
#include "codecs/base64_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "codecs/base64_stream.h"
#include "buffer_codec_helpers.h"
#include "recording_stream.h"

namespace qvmime {
namespace {

std::string Encoded(const std::string& data) { return testing::EncodedBy<Base64Codec>(data); }
std::string Decoded(const char* text) { return testing::DecodedBy<Base64Codec>(text); }

TEST(Base64Codec, EncodesOnOneLineWithPadding) {
    struct Case {
        std::string data;
        std::string expected;
    };
    const Case cases[] = {
        {"", "(null)"},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {std::string("\0\xff", 2), "AP8="},
        {"Caf\xe9 cr\xe8me", "Q2Fm6SBjcuhtZQ=="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Encoded(c.data)) << c.data;
    }
    const std::string hundred = Encoded(std::string(100, 'z'));
    // 100 bytes make 34 groups of up to 3 bytes, and 34 * 4 = 136 characters.
    EXPECT_EQ(136u, hundred.size());
    EXPECT_EQ(std::string::npos, hundred.find_first_of("\r\n"));
}

TEST(Base64Codec, DecodesLooselyAsTheTableSays) {
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
    };
    // The top bit is ignored: d1 d5 ca c4 without it is 51 55 4a 44, "QUJD". In "Q!==" the values
    // 16 and 62 give 16 << 2 | 62 >> 4 = 67, "C"; a pad in second place, taken as 63, gives the
    // same.
    const Case cases[] = {
        {"null text", nullptr, ""},
        {"empty text", "", ""},
        {"plain", "QUJD", "ABC"},
        {"white space and control bytes", "Q U\tJ\r\nD\a\b\v\fQUI=", "ABCAB"},
        {"high bit set", "\xd1\xd5\xca\xc4", "ABC"},
        {"high-bit pad", "QUI\xbd", "AB"},
        {"two characters without padding", "QQ", "A"},
        {"three characters without padding", "QUI", "AB"},
        {"three characters, third a pad", "QQ=", "A"},
        {"one character left over", "QUJDQ", "ABC"},
        {"two pads", "QQ==", "A"},
        {"pad group in the middle", "QQ==QUJD", "AABC"},
        {"invalid byte counts as 62", "Q!==", "C"},
        {"pad in second place counts as 63", "Q=", "C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Decoded(c.text)) << c.name;
    }
}

TEST(Base64Codec, DecodesWhatItEncodesAndWhatTheStreamEncodes) {
    std::mt19937 random(21);
    // Starts at 1 because Encode returns null for no data, which the helper turns into the text
    // "(null)".
    for (size_t length = 1; length <= 3000; length += 1 + random() % 7) {
        const std::string data = testing::RandomBytes(length, random);
        ASSERT_EQ(data, Decoded(Encoded(data).c_str())) << "length " << length;
        // Lines of the stream stage: CR LF is left out.
        testing::RecordingStream lines;
        Base64EncodeStream encoder(&lines);
        ASSERT_EQ(encoder.Write(testing::Bytes(data), static_cast<uint32_t>(data.size()), 1), 0u);
        ASSERT_EQ(data, Decoded(lines.Text().c_str())) << "length " << length;
    }
}

TEST(Base64Codec, ResultReplacesWhatTheBlockHeld) {
    // Longer than the result, so old bytes left behind would show in the length.
    BinaryData result("old content", 11);
    Base64Codec codec;
    codec.Decode("QUJD", result);
    ASSERT_EQ(3u, result.length());
    EXPECT_EQ(0, std::memcmp("ABC", result.storage(), 3));
}

}  // namespace
}  // namespace qvmime
