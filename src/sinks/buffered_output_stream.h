// BufferedOutputStream: gathers small writes into one block before passing
// them on, so that a message written into a file costs one system call per
// block instead of one per encoded line.
#pragma once

#include <cstdint>
#include <memory>

#include "sinks/output_stream.h"

namespace qvmime {

class BufferedOutputStream : public MIMELibOutputStream {
public:
    static constexpr uint32_t kBlockSize = 64 * 1024;

    // Does not own next.
    explicit BufferedOutputStream(MIMELibOutputStream* next);
    // Passes nothing on: the owner flushes first.
    ~BufferedOutputStream() override = default;
    BufferedOutputStream(const BufferedOutputStream&) = delete;
    BufferedOutputStream& operator=(const BufferedOutputStream&) = delete;

    // Flushes: 1, or 0 when next refused the bytes.
    uint32_t Close() override;
    // Keeps the bytes; a write at least a block long goes on as it is after
    // what was kept. The end flag flushes and is passed on with an empty
    // write. Returns 0 or the first code of next. After next refused a
    // write, every write and flush returns that code and passes nothing on:
    // what follows a lost block must not reach the file either.
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;
    // Passes on what is kept. Returns 0 or the code of next (kept as above).
    [[nodiscard]] uint32_t Flush();

private:
    uint32_t Remember(uint32_t code);

    MIMELibOutputStream* next_;
    std::unique_ptr<uint8_t[]> block_;
    uint32_t used_ = 0;
    uint32_t failure_ = 0;
};

}  // namespace qvmime
