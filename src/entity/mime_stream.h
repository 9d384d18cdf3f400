// MIMEStream: the object behind a stream handle. It holds one reference on
// the entity that receives its pushes. In decode mode a push is message text
// for the entity's parser; in add-part mode it is the body of a stream-fed
// part that the writer is waiting for.
#pragma once

#include <cstdint>

namespace qvmime {

class MIMEEntity;

class MIMEStream {
public:
    enum Mode : uint32_t { kDecode = 0, kAddPart = 1 };

    // Takes a reference on entity (which may be null) and registers the
    // stream as a live object.
    MIMEStream(MIMEEntity* entity, uint32_t mode);
    // Gives back the reference. An add-part stream first clears the pointer
    // of the entity it feeds, so that the part is written without content
    // and nothing reaches the released stream.
    virtual ~MIMEStream();
    MIMEStream(const MIMEStream&) = delete;
    MIMEStream& operator=(const MIMEStream&) = delete;

    // Decode mode: the entity's ParseData; add-part mode: its WritePartData.
    // No entity: 0. After a push failed (any code but 0 and
    // MIMELIB_S_PENDING), every later push returns that code at once and
    // consumes and delivers nothing.
    [[nodiscard]] virtual uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end);

    // Moves the stream to another entity: a reference on the new one is taken
    // before the one on the old is given back.
    void SetEntity(MIMEEntity* entity);

    MIMEEntity* entity() const { return entity_; }
    uint32_t mode() const { return mode_; }

private:
    // One running Write; the destructor tells every running one (a push
    // from inside a callback nests) that the stream is gone.
    struct RunningWrite {
        bool alive;
        RunningWrite* outer;
    };

    MIMEEntity* entity_;
    uint32_t mode_;
    uint32_t failure_ = 0;
    RunningWrite* running_ = nullptr;
};

}  // namespace qvmime
