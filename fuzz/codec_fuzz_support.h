// Running a stream stage over data cut at given places, for the codec
// targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/binary_data.h"
#include "sinks/output_stream.h"

namespace qvmime_fuzz {

// Collects the bytes written and counts the writes that carry the end flag.
class Collector : public qvmime::MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        if (length != 0) bytes.append(reinterpret_cast<const char*>(data), length);
        if (end != 0) ++ends;
        return 0;
    }
    std::string bytes;
    uint32_t ends = 0;
};

struct Output {
    std::string bytes;
    uint32_t ends = 0;
};

// Writes input to a new Stage in pieces ending at the cut positions, the
// last write with the end flag.
template <typename Stage>
Output RunStage(const std::string& input, const std::vector<size_t>& cuts) {
    Collector collector;
    Stage stage(&collector);
    size_t start = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(input.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        const bool last = i + 1 == ends.size();
        // The collecting stream behind the stage never refuses a write.
        static_cast<void>(stage.Write(reinterpret_cast<const uint8_t*>(input.data()) + start,
                                      static_cast<uint32_t>(ends[i] - start), last ? 1 : 0));
        start = ends[i];
    }
    return {collector.bytes, collector.ends};
}

inline std::string Text(const qvmime::BinaryData& data) {
    if (data.length() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(data.storage()), data.length());
}

}  // namespace qvmime_fuzz
