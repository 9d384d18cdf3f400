/*
 * Holds at most one platform file handle, kInvalidFile meaning none; Open and Adopt close the
 * current one before taking another, and Close resets it, so closing twice is harmless.
 */
#include "sinks/file_output_stream.h"

namespace qvmime {

uint32_t MIMELibFileOutputStream::Close() {
    if (file_ == platform::kInvalidFile) return 0;
    platform::CloseFile(file_);
    file_ = platform::kInvalidFile;
    return 1;
}

uint32_t MIMELibFileOutputStream::Write(const uint8_t* data, uint32_t length, uint32_t /*end*/) {
    if (file_ == platform::kInvalidFile) return 0;
    return platform::WriteToFile(file_, data, length);
}

bool MIMELibFileOutputStream::Open(const WideChar* path) {
    // A file still open from before would be lost with its handle.
    Close();
    platform::FileHandle file = platform::kInvalidFile;
    lastOpenError_ = platform::CreateFileForWrite(path, &file);
    // A failed open leaves the sink with no file, so later writes drop their data and return 0.
    file_ = lastOpenError_ == 0 ? file : platform::kInvalidFile;
    return file_ != platform::kInvalidFile;
}

void MIMELibFileOutputStream::Adopt(platform::FileHandle file) {
    Close();
    file_ = file;
    lastOpenError_ = 0;
}

}  // namespace qvmime
