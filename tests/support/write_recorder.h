// An output stream that records every write: the bytes, and each call's
// length and end flag; it can be told to refuse every write with a code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sinks/output_stream.h"

namespace qvmime::testing_support {

// Records every write: the bytes, and each call's length and end flag.
class RecordingStream : public MIMELibOutputStream {
public:
    struct Call {
        uint32_t length;
        uint32_t end;
    };
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        if (failWith != 0) return failWith;
        if (length != 0) bytes.append(reinterpret_cast<const char*>(data), length);
        calls.push_back({length, end});
        return 0;
    }
    uint32_t EndWrites() const {
        uint32_t n = 0;
        for (const Call& c : calls) n += c.end != 0 ? 1 : 0;
        return n;
    }
    std::string bytes;
    std::vector<Call> calls;
    uint32_t failWith = 0;
};

}  // namespace qvmime::testing_support
