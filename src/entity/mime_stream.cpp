#include "entity/mime_stream.h"

#include "entity/mime_entity.h"
#include "platform/live_objects.h"

namespace qvmime {

MIMEStream::MIMEStream(MIMEEntity* entity, uint32_t mode) : entity_(entity), mode_(mode) {
    platform::RegisterLiveObject(this, platform::LiveKind::kStream);
    if (entity_ != nullptr) entity_->AddRef();
}

MIMEStream::~MIMEStream() {
    platform::UnregisterLiveObject(this);
    if (entity_ != nullptr) {
        if (entity_->stream() == this) entity_->SetStream(nullptr);
        entity_->Release();
    }
}

uint32_t MIMEStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (entity_ == nullptr) return 0;
    if (mode_ == kDecode) return entity_->PushMessageData(data, length, end);
    return entity_->WritePartData(data, length, end);
}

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
