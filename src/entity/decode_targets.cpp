// Where decoded bodies go: the three decode-target operations and the three
// kinds of target.
#include <memory>
#include <new>

#include "entity/mime_entity.h"
#include "base/result_codes.h"
#include "log/log.h"
#include "tempfiles/unique_names.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventDecodeToFile = 120;
constexpr uint32_t kEventDecodeToBuffer = 121;
constexpr uint32_t kEventDecodeToStream = 122;

// The file and memory targets hold nothing of their own: one of each serves
// every tree, shared without an allocation (an empty owner that points at it).
template <typename Target>
std::shared_ptr<DecodeTarget> SharedTarget() {
    static Target target;
    return std::shared_ptr<DecodeTarget>(std::shared_ptr<DecodeTarget>(), &target);
}


}  // namespace

uint32_t MIMEEntity::DecodeToFile(const char* folder) {
    // A decode or encode running on the tree keeps its target.
    if (InUse()) return codes::kBusy;
    decodeTarget_ = SharedTarget<FileTarget>();
    if (folder != nullptr) {
        WideHeapString path(folder);
        // A caller's folder is never deleted by the library.
        temporaryFolder().SetFolder(path.text(), false);
    } else {
        temporaryFolder().SetFolder(nullptr, true);
    }
    decodeKind_ = kContentFile;
    if (!IsMultipart()) contentKind_ = kContentFile;
    log::WideText(log::kTrace, kEventDecodeToFile, temporaryFolder().path().text());
    return 0;
}

uint32_t MIMEEntity::DecodeToBuffer() {
    if (InUse()) return codes::kBusy;
    decodeTarget_ = SharedTarget<MemoryTarget>();
    decodeKind_ = kContentBuffer;
    if (!IsMultipart()) contentKind_ = kContentBuffer;
    log::Event(log::kTrace, kEventDecodeToBuffer);
    return 0;
}

uint32_t MIMEEntity::DecodeToStream(const DecodeCallbacks& callbacks) {
    if (InUse()) return codes::kBusy;
    decodeTarget_ = std::make_shared<CallbackTarget>(callbacks);
    decodeKind_ = kContentStream;
    if (!IsMultipart()) contentKind_ = kContentStream;
    log::Event(log::kTrace, kEventDecodeToStream);
    return 0;
}

bool FileTarget::Accept(MIMEEntity& /*entity*/) { return true; }

uint32_t FileTarget::Open(MIMEEntity& part, BodyOutput& out) {
    try {
        // The sink exists before the file, so that a file once made always
        // has an owner that closes it.
        auto sink = std::make_unique<MIMELibFileOutputStream>();
        WideHeapString name;
        platform::FileHandle file = platform::kInvalidFile;
        // The file is created exclusively and written through the handle of
        // that create: it is never opened again by its path, so nothing put
        // in the folder meanwhile can redirect the body.
        MIMEEntity::Extras& more = part.extras();
        const uint32_t code = part.temporaryFolder().NewTempFile(name, &file);
        if (code != 0) {
            // A folder without a free name is told apart from a refusal.
            return code == unique_names::kNoFreeName ? code : codes::kCallbackRefused;
        }
        sink->Adopt(file);
        // A body file whose path the part cannot hold would stay behind
        // unknown: it goes again.
        std::unique_ptr<HeapString> path(new (std::nothrow) HeapString(name.text()));
        if (path == nullptr || path->IsNull()) {
            sink->Close();
            static_cast<void>(platform::RemoveFile(name.text()));  // the refusal is what counts
            return codes::kCallbackRefused;
        }
        // A part decoded again gets a new file; the old one stays in the folder.
        if (more.partFileSink != nullptr) {
            more.partFileSink->Close();
            delete more.partFileSink;
        }
        more.partFileSink = sink.release();
        delete more.filePath;
        more.filePath = path.release();
        // The part's content file: closed at the body's end, kept by the part.
        out.stream = more.partFileSink;
        out.takesAnyCut = true;
        return 0;
    } catch (const std::bad_alloc&) {
        return codes::kCallbackRefused;
    }
}

// The part's folder: the message's, which the parts of a file decode share.
TemporaryFolder* FileTarget::ScratchFolder(MIMEEntity& entity) {
    try {
        return &entity.temporaryFolder();
    } catch (const std::bad_alloc&) {
        return nullptr;  // kept in memory, as far as memory goes
    }
}

bool MemoryTarget::Accept(MIMEEntity& /*entity*/) { return true; }

uint32_t MemoryTarget::Open(MIMEEntity& part, BodyOutput& out) {
    auto* sink = new (std::nothrow) MIMELibBufferOutputStream();
    if (sink == nullptr) return codes::kCallbackRefused;
    part.memoryBody_.Start(sink);
    part.bodyInMemory_ = true;
    out.stream = sink;
    out.takesAnyCut = true;
    return 0;
}

bool CallbackTarget::Accept(MIMEEntity& entity) {
    return callbacks_.onEntity == nullptr || callbacks_.onEntity(callbacks_.context, &entity) != 0;
}

TemporaryFolder* CallbackTarget::ScratchFolder(MIMEEntity& /*entity*/) {
    // Only the object is made here; the folder on disk when a file is.
    if (scratchFolder_ == nullptr) scratchFolder_.reset(new (std::nothrow) TemporaryFolder());
    return scratchFolder_.get();
}

uint32_t CallbackTarget::Open(MIMEEntity& part, BodyOutput& out) {
    // Without an open callback the bodies are not delivered.
    if (callbacks_.onOpenPart == nullptr) return 0;
    void* partContext = nullptr;
    if (callbacks_.onOpenPart(callbacks_.context, &part, &partContext) == 0) return codes::kCallbackRefused;
    auto* sink = new (std::nothrow) QVMIMEStreamOutputStream();
    if (sink == nullptr) return codes::kNotEnoughMemory;
    out.owned.reset(sink);
    sink->SetCallback(callbacks_.onWrite, partContext, &part);
    out.stream = sink;
    // The caller sees the pieces as the parser makes them.
    out.takesAnyCut = false;
    return 0;
}

}  // namespace qvmime
