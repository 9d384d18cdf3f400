// The file sink: every Write is one write of exactly the given bytes.
#pragma once

#include "platform/platform.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMELibFileOutputStream : public MIMELibOutputStream {
public:
    ~MIMELibFileOutputStream() override = default;  // does not close the file
    // Closes an open file: 1; nothing open: 0.
    uint32_t Close() override;
    // Nothing open: 0, data dropped. Otherwise 0 or the platform's code.
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;
    // Creates or truncates the file. The platform's code of a failure is kept
    // in lastOpenError().
    virtual bool Open(const WideChar* path);
    // Writes to a file opened elsewhere from now on (closing one still open);
    // the sink closes it.
    void Adopt(platform::FileHandle file);

    bool IsOpen() const { return file_ != platform::kInvalidFile; }
    uint32_t lastOpenError() const { return lastOpenError_; }

private:
    platform::FileHandle file_ = platform::kInvalidFile;
    uint32_t lastOpenError_ = 0;
};

}  // namespace qvmime
