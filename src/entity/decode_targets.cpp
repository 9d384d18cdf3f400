// Where decoded bodies go: the three decode-target operations and the
// library's own callbacks behind the file and memory targets.
#include <memory>
#include <new>

#include "entity/mime_entity.h"
#include "base/result_codes.h"
#include "log/log.h"
#include "platform/live_objects.h"
#include "tempfiles/unique_names.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventDecodeToFile = 120;
constexpr uint32_t kEventDecodeToBuffer = 121;
constexpr uint32_t kEventDecodeToStream = 122;

MIMEEntity* LiveEntity(void* handle) {
    if (!platform::IsLiveObject(handle, platform::LiveKind::kEntity)) return nullptr;
    return static_cast<MIMEEntity*>(handle);
}

}  // namespace

uint32_t MIMEEntity::DecodeToFile(const char* folder) {
    // A decode or encode running on the tree keeps its target.
    if (InUse()) return codes::kBusy;
    decodeTarget_ = DecodeCallbacks{&AcceptEntity, &OpenPartFile, &WritePartSink, this};
    if (folder != nullptr) {
        WideHeapString path(folder);
        // A caller's folder is never deleted by the library.
        temporaryFolder_.SetFolder(path.text(), false);
    } else {
        temporaryFolder_.SetFolder(nullptr, true);
    }
    decodeKind_ = kContentFile;
    if (!IsMultipart()) contentKind_ = kContentFile;
    log::WideText(log::kTrace, kEventDecodeToFile, temporaryFolder_.path().text());
    return 0;
}

uint32_t MIMEEntity::DecodeToBuffer() {
    if (InUse()) return codes::kBusy;
    decodeTarget_ = DecodeCallbacks{&AcceptEntity, &OpenPartMemory, &WritePartSink, this};
    decodeKind_ = kContentBuffer;
    if (!IsMultipart()) contentKind_ = kContentBuffer;
    log::Event(log::kTrace, kEventDecodeToBuffer);
    return 0;
}

uint32_t MIMEEntity::DecodeToStream(const DecodeCallbacks& callbacks) {
    if (InUse()) return codes::kBusy;
    decodeTarget_ = callbacks;
    decodeKind_ = kContentStream;
    if (!IsMultipart()) contentKind_ = kContentStream;
    log::Event(log::kTrace, kEventDecodeToStream);
    return 0;
}

uint32_t MIMEEntity::AcceptEntity(void* /*context*/, void* /*entity*/) { return 1; }

uint32_t MIMEEntity::OpenPartFile(void* /*context*/, void* entity, void** partContext) {
    MIMEEntity* part = LiveEntity(entity);
    if (part == nullptr || partContext == nullptr) return 0;
    try {
        // The sink exists before the file, so that a file once made always
        // has an owner that closes it.
        auto sink = std::make_unique<MIMELibFileOutputStream>();
        WideHeapString name;
        platform::FileHandle file = platform::kInvalidFile;
        // The file is created exclusively and written through the handle of
        // that create: it is never opened again by its path, so nothing put
        // in the folder meanwhile can redirect the body.
        const uint32_t code = part->temporaryFolder_.NewTempFile(name, &file);
        if (code != 0) {
            // A folder without a free name is told apart from a refusal.
            if (code == unique_names::kNoFreeName) part->openFailure_ = code;
            return 0;
        }
        sink->Adopt(file);
        // A body file whose path the part cannot hold would stay behind
        // unknown: it goes again.
        std::unique_ptr<HeapString> path(new (std::nothrow) HeapString(name.text()));
        if (path == nullptr || path->IsNull()) {
            sink->Close();
            platform::RemoveFile(name.text());
            return 0;
        }
        // A part decoded again gets a new file; the old one stays in the folder.
        if (part->partFileSink_ != nullptr) {
            part->partFileSink_->Close();
            delete part->partFileSink_;
        }
        part->partFileSink_ = sink.release();
        delete part->filePath_;
        part->filePath_ = path.release();
        *partContext = static_cast<MIMELibOutputStream*>(part->partFileSink_);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

uint32_t MIMEEntity::OpenPartMemory(void* /*context*/, void* entity, void** partContext) {
    MIMEEntity* part = LiveEntity(entity);
    if (part == nullptr || partContext == nullptr) return 0;
    auto* sink = new (std::nothrow) MIMELibBufferOutputStream();
    if (sink == nullptr) return 0;
    delete part->memorySink_;
    part->memorySink_ = sink;
    *partContext = static_cast<MIMELibOutputStream*>(sink);
    return 1;
}

uint32_t MIMEEntity::WritePartSink(void* partContext, void* /*entity*/, const uint8_t* data, uint32_t length,
                                   uint32_t end) {
    auto* sink = static_cast<MIMELibOutputStream*>(partContext);
    if (sink == nullptr) return 0;
    uint32_t code = sink->Write(data, length, end);
    if (end != 0) sink->Close();
    return code;
}

}  // namespace qvmime
