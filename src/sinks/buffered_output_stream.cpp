/*
 * Gathers small writes in a block and passes them to the next stream in their order. Remember
 * stores each code that stream returns, and a stored failure makes Write and Flush return before
 * they touch the block.
 */
#include "sinks/buffered_output_stream.h"

#include <cstring>

namespace qvmime {

namespace {

constexpr uint8_t kNoBytes[1] = {0};

}  // namespace

BufferedOutputStream::BufferedOutputStream(MIMELibOutputStream* next)
    : next_(next), block_(new uint8_t[kBlockSize]) {}

uint32_t BufferedOutputStream::Close() { return Flush() == 0 ? 1 : 0; }

uint32_t BufferedOutputStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (failure_ != 0) return failure_;
    uint32_t code = 0;
    if (length >= kBlockSize) {
        code = Flush();
        if (code == 0) code = Remember(next_->Write(data, length, 0));
    } else if (length != 0) {
        // A write that exactly fills the block is still kept: with 65000 bytes used, 536 more fit,
        // while 537 flush first.
        if (used_ + length > kBlockSize) code = Flush();
        if (code == 0) {
            std::memcpy(block_.get() + used_, data, length);
            used_ += length;
        }
    }
    if (code == 0 && end != 0) {
        code = Flush();
        if (code == 0) code = Remember(next_->Write(kNoBytes, 0, end));
    }
    return code;
}

uint32_t BufferedOutputStream::Flush() {
    if (failure_ != 0 || used_ == 0) return failure_;
    uint32_t length = used_;
    used_ = 0;
    return Remember(next_->Write(block_.get(), length, 0));
}

uint32_t BufferedOutputStream::Remember(uint32_t code) {
    failure_ = code;
    return code;
}

}  // namespace qvmime
