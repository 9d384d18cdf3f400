#include "sinks/buffered_output_stream.h"

#include <cstring>

namespace qvmime {

namespace {

constexpr uint8_t kNoBytes[1] = {0};

}  // namespace

BufferedOutputStream::BufferedOutputStream(MIMELibOutputStream* next)
    : next_(next), block_(new uint8_t[kBlockSize]) {}

uint32_t BufferedOutputStream::Close() {
    Flush();
    return 1;
}

uint32_t BufferedOutputStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    uint32_t code = 0;
    if (length >= kBlockSize) {
        code = Flush();
        if (code == 0) code = next_->Write(data, length, 0);
    } else if (length != 0) {
        if (used_ + length > kBlockSize) code = Flush();
        if (code == 0) {
            std::memcpy(block_.get() + used_, data, length);
            used_ += length;
        }
    }
    if (code == 0 && end != 0) {
        code = Flush();
        if (code == 0) code = next_->Write(kNoBytes, 0, end);
    }
    return code;
}

uint32_t BufferedOutputStream::Flush() {
    if (used_ == 0) return 0;
    uint32_t length = used_;
    used_ = 0;
    return next_->Write(block_.get(), length, 0);
}

}  // namespace qvmime
