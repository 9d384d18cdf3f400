/*
 * Forwards each write to a stored function along with the context and entity set beside it; Close
 * clears all three, and later writes return 0 without a call.
 */
#include "sinks/stream_output_stream.h"

namespace qvmime {

uint32_t QVMIMEStreamOutputStream::Close() {
    callback_ = nullptr;
    context_ = nullptr;
    entity_ = nullptr;
    return 1;
}

uint32_t QVMIMEStreamOutputStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (callback_ == nullptr) return 0;
    return callback_(context_, entity_, data, length, end);
}

uint32_t QVMIMEStreamOutputStream::SetCallback(WriteCallback callback, void* context, void* entity) {
    callback_ = callback;
    context_ = context;
    entity_ = entity;
    return 1;
}

}  // namespace qvmime
