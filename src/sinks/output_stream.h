// MIMELibOutputStream: the one interface through which every byte of output
// flows. Sinks (memory, file, callback) end a chain; codec stages implement
// it and pass their output on to the next stream.
#pragma once

#include <cstdint>
#include <memory>

#include "sinks/held_body.h"

namespace qvmime {

class MIMELibOutputStream {
public:
    virtual ~MIMELibOutputStream() = default;  // releases the object only; never closes or flushes
    // Ends the stream's use of its target.
    virtual uint32_t Close() = 0;
    // Delivers length bytes (data is not read when length is 0). end marks the
    // last write of a body or of a whole output. Returns 0 or an error code;
    // callers stop at the first non-zero code and pass it up unchanged.
    [[nodiscard]] virtual uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) = 0;
    // Offers a body to be kept as the means to make it (sinks/held_body.h)
    // instead of being written. A stream that takes it (the memory sink of
    // an encode) takes body over and returns true; the others return false
    // and the body is written as usual.
    virtual bool Hold(std::unique_ptr<HeldBody>& /*body*/) { return false; }
    // Storage of the stream's own that a stage may fill in place, saving the
    // copy a Write makes: returns where it starts and sets *room to how many
    // bytes may be stored there, at most most (and at least 1). Storing
    // there adds nothing yet; Commit(n) then appends the first n bytes
    // stored, as a Write of them would, and no other call may come in
    // between. Null when the stream has no such storage (the default), or
    // none free just now: Write is the way then.
    virtual uint8_t* Room(uint32_t /*most*/, uint32_t* /*room*/) { return nullptr; }
    virtual void Commit(uint32_t /*n*/) {}
};

// Closes a stream before deleting it: an owner that lets go of a sink, also
// on the way out of an exception, never leaves its target open.
struct CloseAndDelete {
    void operator()(MIMELibOutputStream* stream) const {
        stream->Close();
        delete stream;
    }
};
using OwnedOutputStream = std::unique_ptr<MIMELibOutputStream, CloseAndDelete>;

}  // namespace qvmime
