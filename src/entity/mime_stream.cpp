/*
 * Passes pushed bytes to the entity the stream references, either to its parser or to its part
 * writer, and remembers the first failure. An entity can point back at its stream, so destruction
 * and retargeting clear that pointer before giving up the reference. Callbacks may destroy the
 * stream during a push, so running writes are tracked on a linked stack.
 */
#include "entity/mime_stream.h"

#include "entity/mime_entity.h"
#include "base/result_codes.h"
#include "platform/live_objects.h"

namespace qvmime {

MIMEStream::MIMEStream(MIMEEntity* entity, uint32_t mode) : entity_(entity), mode_(mode) {
    platform::RegisterLiveObject(this, platform::LiveKind::kStream);
    if (entity_ != nullptr) entity_->AddRef();
}

MIMEStream::~MIMEStream() {
    for (RunningWrite* write = running_; write != nullptr; write = write->outer) write->alive = false;
    platform::UnregisterLiveObject(this);
    if (entity_ != nullptr) {
        if (entity_->stream() == this) entity_->SetStream(nullptr);
        entity_->Release();
    }
}

uint32_t MIMEStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (failure_ != 0) return failure_;
    if (entity_ == nullptr) return 0;
    // A callback may release this stream while the entity works; the
    // caller keeps the entity alive. The frame is unlinked again however
    // the work ends, an exception included.
    struct Frame {
        MIMEStream& stream;
        RunningWrite running;
        explicit Frame(MIMEStream& s) : stream(s), running{true, s.running_} { stream.running_ = &running; }
        ~Frame() {
            // After destruction, running_ is freed memory, so only a live stream is unlinked.
            if (running.alive) stream.running_ = running.outer;
        }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
    } frame(*this);
    const uint32_t code = mode_ == kDecode ? entity_->PushMessageData(data, length, end)
                                           : entity_->WritePartData(data, length, end);
    // The flag sits in this call's frame, so it stays readable when failure_ no longer exists.
    if (!frame.running.alive) return code;
    if (code != 0 && code != codes::kPending) failure_ = code;
    return code;
}

// Callers store the new entity's pointer to this stream themselves, as ConvertToMultipart does
// beforehand; only the old one's is cleared here.
void MIMEStream::SetEntity(MIMEEntity* entity) {
    if (entity == entity_) return;
    if (entity != nullptr) entity->AddRef();
    MIMEEntity* old = entity_;
    entity_ = entity;
    if (old != nullptr) {
        if (old->stream() == this) old->SetStream(nullptr);
        old->Release();
    }
}

}  // namespace qvmime
