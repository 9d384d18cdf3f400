// Out of memory in the memory sink: the write throws std::bad_alloc (the C
// interface turns it into its code) and what was collected stays whole. The
// one file of this test program that replaces operator new.
#include <gtest/gtest.h>

#include <string>

#include "sinks/buffer_output_stream.h"
#include "support/failing_allocator.h"

namespace qvmime {
namespace {

std::string Collected(MIMELibBufferOutputStream& sink) {
    uint32_t length = 0;
    sink.CopyOut(nullptr, &length);
    std::string out(length, '\0');
    sink.CopyOut(reinterpret_cast<uint8_t*>(out.data()), &length);
    return out;
}

TEST(BufferSinkAllocationFailure, FailedWriteKeepsWhatWasCollected) {
    MIMELibBufferOutputStream sink;
    const std::string first(63990, 'a');
    ASSERT_EQ(sink.Write(reinterpret_cast<const uint8_t*>(first.data()), static_cast<uint32_t>(first.size()), 0), 0u);
    const std::string second(100, 'b');  // needs a new block
    const int failures = testing::ForEveryFailingAllocation(
        [&] { sink.Write(reinterpret_cast<const uint8_t*>(second.data()), static_cast<uint32_t>(second.size()), 0); },
        [&] { EXPECT_EQ(Collected(sink), first); });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(Collected(sink), first + second);
}

}  // namespace
}  // namespace qvmime
