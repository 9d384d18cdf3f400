#include "entity/mime_entity.h"

#include <cstring>
#include <new>
#include <vector>

#include "entity/message_writer.h"
#include "entity/mime_stream.h"
#include "headers/mime_field.h"
#include "platform/live_objects.h"

namespace qvmime {

namespace {

// Room of the caller's buffer of GetContentFileName, terminator included.
constexpr uint32_t kFileNameBufferChars = 260;

}  // namespace

MIMEEntity::MIMEEntity() : bodyParts_(this) {
    platform::RegisterLiveObject(this, platform::LiveKind::kEntity);
}

MIMEEntity::MIMEEntity(SharedFolder, const TemporaryFolder& folder)
    : bodyParts_(this), temporaryFolder_(TemporaryFolder::Share{}, folder) {
    platform::RegisterLiveObject(this, platform::LiveKind::kEntity);
}

MIMEEntity::MIMEEntity(const MIMEEntity& source)
    : contentKind_(source.decodeKind_ != kContentNone ? source.decodeKind_ : source.contentKind_),
      decodeKind_(source.decodeKind_),
      bufferData_(source.bufferData_),
      bufferLength_(source.bufferLength_),
      bodyParts_(this),
      decodeTarget_(source.decodeTarget_),
      // Using the source's folder without owning it: only the entity that
      // made a folder deletes it, so a part that outlives its message (held
      // by the caller, or added to another message) never deletes a folder
      // that is still in use or that a newer entity has been given.
      temporaryFolder_(TemporaryFolder::Share{}, source.temporaryFolder_),
      rawPartOutputRequested_(source.rawPartOutputRequested_),
      writeRaw_(source.rawPartOutputRequested_),
      depth_(source.depth_ + 1) {
    // The copy gets no parts, so it cannot start as multipart.
    if (contentKind_ == kContentMultipart) contentKind_ = kContentNone;
    try {
        if (source.filePath_ != nullptr) filePath_ = new HeapString(*source.filePath_);
        if (source.rawCapture_ != nullptr) rawCapture_ = new MIMELibBufferOutputStream();
        platform::RegisterLiveObject(this, platform::LiveKind::kEntity);
    } catch (...) {
        delete filePath_;
        delete rawCapture_;
        throw;
    }
}

MIMEEntity::~MIMEEntity() {
    platform::UnregisterLiveObject(this);
    // The encodes of this entity go first: they flush and close their
    // sinks and let go of the entities they hold. (A part a writer waits at
    // is held by that writer, so none waits here any more.)
    writer_.reset();
    bufferWriter_.reset();
    DestroySink(rawCapture_);
    DestroySink(partFileSink_);
    DestroySink(memorySink_);
    delete filePath_;
    filePath_ = nullptr;
    bufferData_ = nullptr;
    bodyChain_.Reset(nullptr);
    bodyOutput_.reset();
    // The folder goes first among the members, while the parts still live.
    // Only a folder made on disk can hold part files.
    if (temporaryFolder_.HoldsFolder()) ClosePartFiles();
    // The members go in reverse order of declaration: the temporary folder,
    // the scanner's blocks, the boundary, the parse buffer, the parts (each
    // released once) and last the header fields.
}

void MIMEEntity::ClosePartFiles() noexcept {
    VisitTree(
        [](MIMEEntity& entity, const void*) {
            if (entity.partFileSink_ != nullptr) entity.partFileSink_->Close();
            entity.preamble_.Drop();
        },
        nullptr);
}

void MIMEEntity::VisitTree(TreeVisitor visit, const void* context) noexcept {
    try {
        std::vector<MIMEEntity*> pending{this};
        while (!pending.empty()) {
            MIMEEntity* entity = pending.back();
            pending.pop_back();
            visit(*entity, context);
            MIMEBodyParts& parts = entity->bodyParts_;
            for (uint32_t i = 0; i < parts.count(); ++i) {
                MIMEEntity* child = parts.GetAt(i);
                if (child != nullptr) pending.push_back(child);
            }
        }
    } catch (const std::bad_alloc&) {
        // Entities visited before the failure are visited again: harmless.
        VisitTreeRecursively(visit, context);
    }
}

void MIMEEntity::VisitTreeRecursively(TreeVisitor visit, const void* context) noexcept {
    visit(*this, context);
    for (uint32_t i = 0; i < bodyParts_.count(); ++i) {
        MIMEEntity* child = bodyParts_.GetAt(i);
        if (child != nullptr) child->VisitTreeRecursively(visit, context);
    }
}

uint32_t MIMEEntity::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t MIMEEntity::Release() {
    // The thread that gives back the last reference sees every write of the
    // others before it deletes.
    const uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) Destroy(this);
    return left;
}

namespace {

// The entities waiting to be deleted by the Destroy call running on this
// thread; null when none runs.
thread_local std::vector<MIMEEntity*>* tDestroyQueue = nullptr;

}  // namespace

void MIMEEntity::Destroy(MIMEEntity* entity) noexcept {
    if (tDestroyQueue != nullptr) {
        try {
            tDestroyQueue->push_back(entity);
            return;
        } catch (const std::bad_alloc&) {
            // No room in the queue: this one goes at once, inside the
            // deletion that released it.
            delete entity;
            return;
        }
    }
    std::vector<MIMEEntity*> queue;
    tDestroyQueue = &queue;
    delete entity;
    while (!queue.empty()) {
        MIMEEntity* next = queue.back();
        queue.pop_back();
        delete next;
    }
    tDestroyQueue = nullptr;
}

bool MIMEEntity::InUse() const {
    for (const MIMEEntity* entity = this; entity != nullptr;) {
        if (entity->busy_ != 0) return true;
        entity = entity->parentList_ != nullptr ? entity->parentList_->owner() : nullptr;
    }
    return false;
}

uint32_t MIMEEntity::SetParentList(MIMEBodyParts* list) {
    parentList_ = list;
    return 1;
}

uint32_t MIMEEntity::GetPartCount() { return IsMultipart() ? bodyParts_.count() : 1; }

MIMEEntity* MIMEEntity::GetPart(uint32_t index) { return IsMultipart() ? bodyParts_.GetAt(index) : nullptr; }

bool MIMEEntity::GetContentToBuffer(uint8_t* buffer, uint32_t* length) {
    if (length == nullptr || contentKind_ != kContentBuffer) return false;
    if (bufferData_ != nullptr) {
        if (buffer != nullptr && *length != 0) {
            std::memcpy(buffer, bufferData_, *length < bufferLength_ ? *length : bufferLength_);
        }
        *length = bufferLength_;
        return true;
    }
    if (memorySink_ == nullptr) return false;
    if (*length == 0) buffer = nullptr;
    uint32_t copied = memorySink_->CopyOut(buffer, length);
    if (buffer != nullptr) *length = copied;
    return true;
}

bool MIMEEntity::GetContentFileName(char* buffer) {
    if (buffer == nullptr || filePath_ == nullptr || filePath_->IsNull()) return false;
    uint32_t length = filePath_->GetLength();
    if (length >= kFileNameBufferChars) return false;
    std::memcpy(buffer, filePath_->text(), length + 1);
    return true;
}

uint32_t MIMEEntity::GetHeaderCount() { return headers_.count(); }

MIMEField* MIMEEntity::GetFieldAt(uint32_t index) { return static_cast<MIMEField*>(headers_.GetAt(index)); }

MIMEField* MIMEEntity::FindField(const char* name) { return headers_.FindField(name); }

bool MIMEEntity::GetHeaderAt(uint32_t index, HeapString& name, HeapString& value) {
    MIMEField* field = GetFieldAt(index);
    if (field == nullptr) return false;
    name.Assign(field->GetName());
    value.Assign(field->GetValue());
    return true;
}

bool MIMEEntity::GetHeader(const char* name, HeapString& value) {
    MIMEField* field = headers_.FindField(name);
    if (field == nullptr) return false;
    value.Assign(field->GetValue());
    return true;
}

bool MIMEEntity::SetHeader(const char* name, const char* value) {
    MIMEField* field = headers_.FindField(name);
    if (field == nullptr) field = headers_.CreateField(name);
    if (field == nullptr) return false;
    return field->SetValue(value);
}

bool MIMEEntity::GetContentType(HeapString& type, HeapString& subtype) {
    MIMEField* field = headers_.FindField("Content-Type");
    if (field == nullptr) return false;
    const char* value = field->GetValue();
    const char* slash = value != nullptr ? std::strchr(value, '/') : nullptr;
    if (slash == nullptr) {
        type.Assign(value);
        return true;
    }
    HeapString whole(value);
    auto at = static_cast<uint32_t>(slash - value);
    type = whole.Left(at);
    subtype.Assign(slash + 1);
    return true;
}

void MIMEEntity::StartRawCapture() {
    auto* capture = new MIMELibBufferOutputStream();
    DestroySink(rawCapture_);
    rawCapture_ = capture;
}

bool MIMEEntity::GetRawCapture(uint8_t* buffer, uint32_t* length) {
    if (rawCapture_ == nullptr || length == nullptr) return false;
    if (*length == 0) buffer = nullptr;
    uint32_t copied = rawCapture_->CopyOut(buffer, length);
    if (buffer != nullptr) *length = copied;
    return true;
}

bool MIMEEntity::Contains(const MIMEEntity* part) {
    if (part == nullptr) return false;
    // An explicit stack: a tree built by a caller may be deeper than the
    // call stack allows.
    std::vector<MIMEEntity*> pending{this};
    while (!pending.empty()) {
        MIMEEntity* entity = pending.back();
        pending.pop_back();
        if (entity == part) return true;
        MIMEBodyParts& parts = entity->bodyParts_;
        for (uint32_t i = 0; i < parts.count(); ++i) {
            MIMEEntity* child = parts.GetAt(i);
            if (child != nullptr) pending.push_back(child);
        }
    }
    return false;
}

}  // namespace qvmime
