/*
 * Checks that buffering changes how bytes are grouped but not the bytes themselves. Each test puts
 * a RecordingStream behind a BufferedOutputStream, writes through the buffer and compares what
 * arrived: the joined bytes, the length and end flag of the calls, or the returned code.
 */
#include "sinks/buffered_output_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/write_recorder.h"

namespace qvmime {
namespace {

using testing_support::RecordingStream;

constexpr uint32_t kBlock = BufferedOutputStream::kBlockSize;

TEST(BufferedOutputStreamTest, PassesOnTheSameBytesInBlocksForAnyWriteSizes) {
    std::mt19937 random(7);
    std::string input(5 * kBlock + 123, '\0');
    for (char& c : input) c = static_cast<char>(random());
    const uint32_t maxima[] = {1, 74, 4096, kBlock - 1, kBlock, 3 * kBlock};
    for (uint32_t maximum : maxima) {
        RecordingStream out;
        BufferedOutputStream buffered(&out);
        for (size_t at = 0; at < input.size();) {
            uint32_t n = std::min<uint32_t>(1 + random() % maximum, static_cast<uint32_t>(input.size() - at));
            ASSERT_EQ(buffered.Write(reinterpret_cast<const uint8_t*>(input.data()) + at, n, 0), 0u);
            at += n;
        }
        ASSERT_EQ(buffered.Flush(), 0u);
        EXPECT_EQ(out.bytes, input) << maximum;
        for (const RecordingStream::Call& call : out.calls) {
            EXPECT_EQ(call.end, 0u);
            // Pieces as large as a block may be passed on in longer calls, so the limit holds only
            // for smaller maxima.
            if (maximum < kBlock) EXPECT_LE(call.length, kBlock) << maximum;
        }
        // With a block of more than 123 bytes the limit is six calls: five full blocks and the
        // flushed rest.
        if (maximum <= 4096) EXPECT_LE(out.calls.size(), input.size() / kBlock + 1) << maximum;
    }
}

TEST(BufferedOutputStreamTest, EndFlagFlushesAndIsPassedOn) {
    RecordingStream out;
    BufferedOutputStream buffered(&out);
    ASSERT_EQ(buffered.Write(reinterpret_cast<const uint8_t*>("abc"), 3, 0), 0u);
    EXPECT_TRUE(out.bytes.empty());
    ASSERT_EQ(buffered.Write(reinterpret_cast<const uint8_t*>("de"), 2, 1), 0u);
    EXPECT_EQ(out.bytes, "abcde");
    // The held five bytes come first, then an empty call that carries only the end flag.
    ASSERT_EQ(out.calls.size(), 2u);
    EXPECT_EQ(out.calls.back().length, 0u);
    EXPECT_EQ(out.calls.back().end, 1u);
}

TEST(BufferedOutputStreamTest, ReturnsTheCodeOfTheStreamBehind) {
    RecordingStream out;
    out.failWith = 112;
    BufferedOutputStream buffered(&out);
    const std::string big(kBlock, 'x');
    // One byte only fills the buffer, so the failure behind first shows at Flush.
    EXPECT_EQ(buffered.Write(reinterpret_cast<const uint8_t*>("a"), 1, 0), 0u);
    EXPECT_EQ(buffered.Flush(), 112u);
    EXPECT_EQ(buffered.Write(reinterpret_cast<const uint8_t*>(big.data()), kBlock, 0), 112u);
    EXPECT_EQ(buffered.Write(reinterpret_cast<const uint8_t*>("a"), 1, 1), 112u);
}

}  // namespace
}  // namespace qvmime
