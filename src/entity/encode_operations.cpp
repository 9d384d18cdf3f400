// The encode operations of an entity: each runs one MessageWriter, into a
// file, a callback, memory or a given stream, and pushed part data goes to
// the writer waiting at the part.
#include <memory>
#include <new>

#include "entity/message_writer.h"
#include "entity/mime_entity.h"
#include "base/result_codes.h"
#include "log/log.h"
#include "sinks/buffer_output_stream.h"
#include "sinks/file_output_stream.h"
#include "sinks/stream_output_stream.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventEncodeFile = 114;
constexpr uint32_t kEventEncodeFileFailed = 115;
constexpr uint32_t kEventEncodeBuffer = 116;
constexpr uint32_t kEventEncodeBufferFailed = 117;
constexpr uint32_t kEventEncodeStream = 118;
constexpr uint32_t kEventEncodeStreamFailed = 119;

// Holds a reference on an entity for the life of the scope, so that a
// callback giving back the caller's last one cannot free it under the
// running operation.
class EntityHold {
public:
    explicit EntityHold(MIMEEntity& entity) : entity_(entity) { entity_.AddRef(); }
    ~EntityHold() { entity_.Release(); }
    EntityHold(const EntityHold&) = delete;
    EntityHold& operator=(const EntityHold&) = delete;

private:
    MIMEEntity& entity_;
};

}  // namespace

void MIMEEntity::StopWriters() noexcept {
    if (extras_ == nullptr) return;
    extras_->writer.reset();
    if (extras_->bufferWriter != nullptr) extras_->bufferWriter->StopWaiting();
}

uint32_t MIMEEntity::RunWriter(std::unique_ptr<MessageWriter> writer) {
    std::unique_ptr<MessageWriter>& running = extras().writer;
    running = std::move(writer);
    uint32_t code = running->Start();
    if (code == codes::kPending) return code;
    // Complete (or failed): the writer and its sink go now.
    uint32_t closed = running->Close();
    if (code == 0) code = closed;
    running.reset();
    return code;
}

uint32_t MIMEEntity::Write(MIMELibOutputStream* stream) {
    if (InUse()) return codes::kBusy;
    EntityHold hold(*this);
    BusyScope busy(*this);
    StopWriters();
    return RunWriter(std::make_unique<MessageWriter>(this, stream));
}

uint32_t MIMEEntity::WritePartData(const uint8_t* data, uint32_t length, uint32_t end) {
    MessageWriter* writer = pendingWriter();
    if (writer == nullptr) return 0;
    MIMEEntity* root = writer->root();
    if (root->busy_ != 0) return codes::kBusy;
    EntityHold hold(*root);
    BusyScope busy(*root);
    return writer->Push(data, length, end);
}

uint32_t MIMEEntity::EncodeToFile(const char* path) {
    log::Text(log::kTrace, kEventEncodeFile, path);
    if (InUse()) {
        log::Number(log::kFailure, kEventEncodeFileFailed, codes::kBusy);
        return codes::kBusy;
    }
    EntityHold hold(*this);
    BusyScope busy(*this);
    // A new encode replaces an unfinished one, whose file is closed first.
    StopWriters();
    // Open may throw (its path conversion allocates); the file is closed on
    // every way out until the writer has it.
    auto* file = new MIMELibFileOutputStream();
    OwnedOutputStream sink(file);
    WideHeapString widePath(path);
    if (path == nullptr || widePath.text() == nullptr || !file->Open(widePath.text())) {
        log::Number(log::kFailure, kEventEncodeFileFailed, codes::kOpenFailed);
        return codes::kOpenFailed;
    }
    // The writer's many small writes (one per encoded line) reach the file
    // in blocks; the file stays open while the writer waits for pushes.
    uint32_t code = RunWriter(std::make_unique<MessageWriter>(this, std::move(sink), true));
    if (code != 0 && code != codes::kPending) log::Number(log::kFailure, kEventEncodeFileFailed, code);
    return code;
}

uint32_t MIMEEntity::EncodeToBuffer(uint8_t* buffer, uint32_t* length) {
    if (length == nullptr) return codes::kInvalidParameter;
    std::unique_ptr<MessageWriter>& memoryWriter = extras().bufferWriter;
    if (memoryWriter == nullptr) {
        log::Event(log::kTrace, kEventEncodeBuffer);
        if (InUse()) {
            log::Number(log::kFailure, kEventEncodeBufferFailed, codes::kBusy);
            return codes::kBusy;
        }
        auto* memory = new (std::nothrow) MIMELibBufferOutputStream();
        OwnedOutputStream sink(memory);
        if (memory == nullptr) {
            log::Number(log::kFailure, kEventEncodeBufferFailed, codes::kOutOfMemory);
            return codes::kOutOfMemory;
        }
        // Bodies from callers' buffers stay theirs until they are copied out.
        memory->HoldBodies();
        EntityHold hold(*this);
        BusyScope busy(*this);
        StopWriters();
        memoryWriter = std::make_unique<MessageWriter>(this, std::move(sink), false);
        // The text stays with the writer, for the copies out of it.
        uint32_t code = memoryWriter->Start();
        if (code != 0) {
            if (code != codes::kPending) log::Number(log::kFailure, kEventEncodeBufferFailed, code);
            return code;
        }
    } else if (memoryWriter->failureCode() != 0) {
        // The text of a failed encode is only a part of the message.
        log::Number(log::kFailure, kEventEncodeBufferFailed, memoryWriter->failureCode());
        return memoryWriter->failureCode();
    }
    auto* text = static_cast<MIMELibBufferOutputStream*>(memoryWriter->sink());
    if (buffer == nullptr || *length == 0) {
        text->CopyOut(nullptr, length);
        return 0;
    }
    uint32_t room = *length;
    text->CopyOut(buffer, length);
    if (room >= *length) return 0;
    *length = room;
    log::Number(log::kFailure, kEventEncodeBufferFailed, codes::kMoreData);
    return codes::kMoreData;
}

uint32_t MIMEEntity::EncodeToStream(WriteCallback write, void* context) {
    log::Event(log::kTrace, kEventEncodeStream);
    if (InUse()) {
        log::Number(log::kFailure, kEventEncodeStreamFailed, codes::kBusy);
        return codes::kBusy;
    }
    auto* callback = new (std::nothrow) QVMIMEStreamOutputStream();
    OwnedOutputStream sink(callback);
    if (callback == nullptr) {
        log::Number(log::kFailure, kEventEncodeStreamFailed, codes::kOutOfMemory);
        return codes::kOutOfMemory;
    }
    callback->SetCallback(write, context, nullptr);
    EntityHold hold(*this);
    BusyScope busy(*this);
    StopWriters();
    uint32_t code = RunWriter(std::make_unique<MessageWriter>(this, std::move(sink), false));
    if (code != 0 && code != codes::kPending) log::Number(log::kFailure, kEventEncodeStreamFailed, code);
    return code;
}

uint32_t MIMEEntity::PushMessageData(const uint8_t* data, uint32_t length, uint32_t end) {
    if (InUse()) return codes::kBusy;
    EntityHold hold(*this);
    BusyScope busy(*this);
    return ParseData(data, length, end);
}

}  // namespace qvmime
