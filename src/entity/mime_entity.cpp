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

MIMEEntity::MIMEEntity(SharedFolder, const MIMEEntity& owner) : bodyParts_(this) {
    ShareFolder(owner);
    platform::RegisterLiveObject(this, platform::LiveKind::kEntity);
}

MIMEEntity::MIMEEntity(const MIMEEntity& source) : MIMEEntity(ParsedPart{}, source) {
    // Using the source's folder without owning it: only the entity that
    // made a folder deletes it, so a part that outlives its message (held
    // by the caller, or added to another message) never deletes a folder
    // that is still in use or that a newer entity has been given.
    if (extras_ == nullptr || extras_->folder == nullptr) ShareFolder(source);
}

MIMEEntity::MIMEEntity(ParsedPart, const MIMEEntity& source)
    : contentKind_(source.decodeKind_ != kContentNone ? source.decodeKind_ : source.contentKind_),
      decodeKind_(source.decodeKind_),
      rawPartOutputRequested_(source.rawPartOutputRequested_),
      writeRaw_(source.rawPartOutputRequested_),
      depth_(source.depth_ < kDepthCeiling ? static_cast<uint8_t>(source.depth_ + 1) : kDepthCeiling),
      bodyParts_(this),
      decodeTarget_(source.decodeTarget_) {
    // The copy gets no parts, so it cannot start as multipart.
    if (contentKind_ == kContentMultipart) contentKind_ = kContentNone;
    // Only the file target puts anything in the folder.
    if (source.decodeKind_ == kContentFile) ShareFolder(source);
    if (source.bufferData() != nullptr) {
        extras().bufferData = source.bufferData();
        extras().bufferLength = source.bufferLength();
    }
    if (source.filePath() != nullptr) extras().filePath = new HeapString(*source.filePath());
    if (source.rawCapture() != nullptr) extras().rawCapture = new MIMELibBufferOutputStream();
    platform::RegisterLiveObject(this, platform::LiveKind::kEntity);
}

void MIMEEntity::ShareFolder(const MIMEEntity& source) {
    // The source's folder is made (as an object; on disk only when needed)
    // so that both name the same one.
    TemporaryFolder& folder = const_cast<MIMEEntity&>(source).temporaryFolder();
    extras().folder = std::make_unique<TemporaryFolder>(TemporaryFolder::Share{}, folder);
}

MIMEEntity::Extras::~Extras() {
    // The encodes go first: they flush and close their sinks and let go of
    // the entities they hold. (A part a writer waits at is held by that
    // writer, so none waits here any more.)
    writer.reset();
    bufferWriter.reset();
    DestroySink(rawCapture);
    DestroySink(partFileSink);
    delete filePath;
}

MIMEEntity::Extras& MIMEEntity::extras() {
    if (extras_ == nullptr) extras_ = std::make_unique<Extras>();
    return *extras_;
}

TemporaryFolder& MIMEEntity::temporaryFolder() {
    Extras& more = extras();
    // An owned folder, generated when first asked for its path.
    if (more.folder == nullptr) more.folder = std::make_unique<TemporaryFolder>();
    return *more.folder;
}

MIMEEntity::ParseState& MIMEEntity::parseState() {
    if (parse_ != nullptr) return *parse_;
    parse_ = std::make_unique<ParseState>();
    if (boundaryKnown_) {
        // A part read again after its parent ended it: its boundary is
        // found again where the first parse found it.
        MIMEField* field = FindField("Content-Type");
        if (field != nullptr) field->GetParameter("boundary", parse_->boundary);
        parse_->boundaryScanner.SetBoundary(parse_->boundary.text());
    }
    return *parse_;
}

void MIMEEntity::SetStream(MIMEStream* stream) {
    if (stream == nullptr && extras_ == nullptr) return;
    extras().stream = stream;
}

MIMEEntity::~MIMEEntity() {
    platform::UnregisterLiveObject(this);
    if (extras_ != nullptr) {
        extras_->writer.reset();
        extras_->bufferWriter.reset();
    }
    memoryBody_.Reset();
    parse_.reset();
    // The folder goes first among what remains, while the parts still live.
    // Only a folder made on disk can hold part files.
    if (extras_ != nullptr && extras_->folder != nullptr && extras_->folder->HoldsFolder()) {
        ClosePartFiles();
    }
    // The rest of the extras (the folder first of them), then the parts
    // (each released once) and last the header fields.
    extras_.reset();
}

void MIMEEntity::ClosePartFiles() noexcept {
    VisitTree(
        [](MIMEEntity& entity, const void*) {
            if (entity.extras_ != nullptr && entity.extras_->partFileSink != nullptr) {
                entity.extras_->partFileSink->Close();
            }
            if (entity.parse_ != nullptr) entity.parse_->preamble.Drop();
        },
        nullptr);
}

void MIMEEntity::VisitTree(TreeVisitor visit, const void* context) noexcept {
    // Down through each part's first part, back up through the parent
    // links, on to the next part from the index kept on the way down: no
    // stack at all, so the walk needs no memory and reaches any depth.
    visit(*this, context);
    MIMEEntity* entity = this;
    uint32_t next = 0;  // the index of entity's next part to go down to
    for (;;) {
        MIMEEntity* child = entity->bodyParts_.GetAt(next);
        if (child != nullptr) {
            entity->links_.walkIndex = next;
            // A part shared with another list is linked to the list the walk
            // came through, as the writer does, so that the way back up is
            // this one.
            child->parentList_ = &entity->bodyParts_;
            visit(*child, context);
            entity = child;
            next = 0;
            continue;
        }
        if (entity == this) return;
        MIMEEntity* parent = entity->parentList_->owner();
        // The kept index is checked, so that a walk of another tree through
        // a part both share cannot mislead this one.
        const uint32_t at = parent->links_.walkIndex;
        next = (parent->bodyParts_.GetAt(at) == entity ? at : parent->bodyParts_.IndexOf(entity)) + 1;
        entity = parent;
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
// thread, chained through their nextToDestroy_ links; null when none waits.
thread_local MIMEEntity* tDestroyQueue = nullptr;
// Whether a Destroy call runs on this thread.
thread_local bool tDestroying = false;

}  // namespace

void MIMEEntity::Destroy(MIMEEntity* entity) noexcept {
    // The queue is a chain through the dead entities themselves, so adding
    // to it never needs memory.
    entity->nextToDestroy_ = tDestroyQueue;
    tDestroyQueue = entity;
    if (tDestroying) return;
    tDestroying = true;
    while (tDestroyQueue != nullptr) {
        MIMEEntity* next = tDestroyQueue;
        tDestroyQueue = next->nextToDestroy_;
        next->links_ = TreeLinks{};
        delete next;
    }
    tDestroying = false;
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
    if (bufferData() != nullptr) {
        const uint32_t held = bufferLength();
        if (buffer != nullptr && *length != 0) std::memcpy(buffer, bufferData(), *length < held ? *length : held);
        *length = held;
        return true;
    }
    if (!bodyInMemory_) return false;
    if (*length == 0) buffer = nullptr;
    uint32_t copied = memoryBody_.CopyOut(buffer, length);
    if (buffer != nullptr) *length = copied;
    return true;
}

bool MIMEEntity::GetContentFileName(char* buffer) {
    const HeapString* path = filePath();
    if (buffer == nullptr || path == nullptr || path->IsNull()) return false;
    uint32_t length = path->GetLength();
    if (length >= kFileNameBufferChars) return false;
    std::memcpy(buffer, path->text(), length + 1);
    return true;
}

uint32_t MIMEEntity::GetHeaderCount() { return headers_.count(); }

MIMEField* MIMEEntity::GetFieldAt(uint32_t index) { return headers_.GetAt(index); }

MIMEField* MIMEEntity::FindField(const char* name) { return headers_.FindField(name); }

bool MIMEEntity::GetHeaderAt(uint32_t index, HeapString& name, HeapString& value) {
    MIMEField* field = GetFieldAt(index);
    if (field == nullptr) return false;
    name.Assign(field->GetName());
    value.Assign(field->GetValue());
    return true;
}

bool MIMEEntity::GetHeader(const char* name, HeapString& value) {
    MIMEField* field = FindField(name);
    if (field == nullptr) return false;
    value.Assign(field->GetValue());
    return true;
}

bool MIMEEntity::SetHeader(const char* name, const char* value) {
    if (name == nullptr) return false;
    MIMEField* field = FindField(name);
    if (field == nullptr) field = headers().CreateField(name);
    if (field == nullptr) return false;
    return field->SetValue(value);
}

bool MIMEEntity::GetContentType(HeapString& type, HeapString& subtype) {
    MIMEField* field = FindField("Content-Type");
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
    Extras* more = nullptr;
    try {
        more = &extras();
    } catch (...) {
        delete capture;
        throw;
    }
    DestroySink(more->rawCapture);
    more->rawCapture = capture;
}

bool MIMEEntity::GetRawCapture(uint8_t* buffer, uint32_t* length) {
    MIMELibBufferOutputStream* capture = rawCapture();
    if (capture == nullptr || length == nullptr) return false;
    if (*length == 0) buffer = nullptr;
    uint32_t copied = capture->CopyOut(buffer, length);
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
