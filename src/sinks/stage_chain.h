// StageChain: an optional codec stage in front of a sink, as one object. It
// owns the stage, gives the head that writes go to, and hands the end of a
// body to the stage only: the sink behind it goes on receiving what follows
// the body, so it never sees that end.
#pragma once

#include <cstdint>
#include <memory>

#include "sinks/output_stream.h"

namespace qvmime {

class StageChain {
public:
    StageChain() = default;
    StageChain(const StageChain&) = delete;
    StageChain& operator=(const StageChain&) = delete;

    // Writes go straight to sink (not owned) from now on; any stage goes.
    void Reset(MIMELibOutputStream* sink) {
        stage_.reset();
        sink_ = sink;
    }
    // Puts stage (which writes into the sink) in front of the sink.
    void SetStage(std::unique_ptr<MIMELibOutputStream> stage) { stage_ = std::move(stage); }
    // Destroys the stage; writes go to the sink again.
    void DropStage() { stage_.reset(); }

    MIMELibOutputStream* sink() const { return sink_; }
    MIMELibOutputStream* head() const { return stage_ != nullptr ? stage_.get() : sink_; }
    bool hasStage() const { return stage_ != nullptr; }

    // Writes length bytes to the head; last marks the body's last write,
    // which reaches the stage as its end flag. Returns the head's code.
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, bool last) {
        return head()->Write(data, length, last && stage_ != nullptr ? 1 : 0);
    }
    // The end of everything that goes to the sink: one empty write with the
    // end flag to the head, which a stage passes on after its last bytes.
    [[nodiscard]] uint32_t Finish() {
        static constexpr uint8_t kNoBytes[1] = {0};
        return head()->Write(kNoBytes, 0, 1);
    }

private:
    MIMELibOutputStream* sink_ = nullptr;
    std::unique_ptr<MIMELibOutputStream> stage_;
};

}  // namespace qvmime
