// A write call that reports no bytes and no error. Such a call is made here
// by giving this program its own write(), which the platform layer linked
// into it calls instead of the C library's; all other writes pass through.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"
#include "support/scratch_folder.h"

namespace {

// Calls that still return 0 before writes pass through again.
std::atomic<int> gZeroWrites{0};
std::atomic<int> gZeroCalls{0};

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t n) {
    if (gZeroWrites.load() > 0) {
        --gZeroWrites;
        ++gZeroCalls;
        return 0;
    }
    return syscall(SYS_write, fd, data, n);
}

namespace qvmime::platform {
namespace {

TEST(PosixWrite, AWriteOfNothingIsAFailureNotALoop) {
    testing::ScratchFolder scratch;
    FileHandle file = kInvalidFile;
    ASSERT_EQ(CreateFileForWrite(scratch.Join(QV_W("out.bin")).c_str(), &file), 0u);
    // Enough zero results that a loop retrying them shows, few enough that
    // it ends.
    gZeroCalls = 0;
    gZeroWrites = 1000;
    const uint32_t code = WriteToFile(file, "data", 4);
    const int calls = gZeroCalls.load();
    gZeroWrites = 0;
    CloseFile(file);
    EXPECT_EQ(code, 29u);  // ERROR_WRITE_FAULT, as the Windows build reports
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qvmime::platform

#endif  // _WIN32
