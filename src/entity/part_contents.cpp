// The add operations, the conversion to multipart, and feeding message text
// from a file or a buffer into the parser.
#include <memory>
#include <new>

#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "base/result_codes.h"
#include "log/log.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventAddFile = 101;
constexpr uint32_t kEventAddBuffer = 102;
constexpr uint32_t kEventAddStream = 103;
constexpr uint32_t kEventAddPart = 104;
constexpr uint32_t kEventConvert = 105;
constexpr uint32_t kEventDecodeFile = 144;
constexpr uint32_t kEventDecodeFileFailed = 145;
constexpr uint32_t kEventDecodeBuffer = 146;
constexpr uint32_t kEventDecodeBufferFailed = 147;

}  // namespace

bool MIMEEntity::ConvertToMultipart() {
    if (IsMultipart()) return true;
    auto* part = new MIMEEntity(*this);
    // The derived part took the decode kind when there is one; here it takes
    // over this entity's own content.
    part->contentKind_ = contentKind_;
    try {
        bodyParts_.Add(part);
    } catch (...) {
        part->Release();
        throw;
    }
    if (stream() != nullptr) {
        part->extras().stream = stream();
        stream()->SetEntity(part);
    }
    part->pushedBodyWritten_ = pushedBodyWritten_;
    pushedBodyWritten_ = false;
    if (extras_ != nullptr) {
        delete extras_->filePath;
        extras_->filePath = nullptr;
        extras_->bufferData = nullptr;
        extras_->bufferLength = 0;
        extras_->stream = nullptr;
    }
    contentKind_ = kContentMultipart;
    log::Event(log::kTrace, kEventConvert);
    return true;
}

MIMEEntity* MIMEEntity::AppendEmptyPart() {
    ConvertToMultipart();
    auto* part = new MIMEEntity(SharedFolder{}, *this);
    try {
        bodyParts_.Add(part);
    } catch (...) {
        part->Release();
        throw;
    }
    return part;
}

bool MIMEEntity::AddPartFromFile(const char* path) {
    try {
        if (contentKind_ == kContentNone) {
            Extras& more = extras();
            auto* copy = new HeapString(path);
            delete more.filePath;
            more.filePath = copy;
            contentKind_ = kContentFile;
            log::Text(log::kTrace, kEventAddFile, path);
            return true;
        }
        return AppendEmptyPart()->AddPartFromFile(path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool MIMEEntity::AddPartFromBuffer(const uint8_t* data, uint32_t length) {
    try {
        if (contentKind_ == kContentNone) {
            Extras& more = extras();
            more.bufferData = data;
            more.bufferLength = length;
            contentKind_ = kContentBuffer;
            log::Number(log::kTrace, kEventAddBuffer, length);
            return true;
        }
        return AppendEmptyPart()->AddPartFromBuffer(data, length);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool MIMEEntity::AddPartFromStream(MIMEStream* stream) {
    if (stream == nullptr) return false;
    try {
        if (contentKind_ == kContentNone) {
            extras().stream = stream;
            contentKind_ = kContentStream;
            // Its pushes must reach the entity that holds it.
            stream->SetEntity(this);
            log::Event(log::kTrace, kEventAddStream);
            return true;
        }
        return AppendEmptyPart()->AddPartFromStream(stream);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool MIMEEntity::AddPart(MIMEEntity* part) {
    // Adding an entity to itself or to one of its own parts would make the
    // tree a cycle: writing it would never end and releasing it would leak.
    if (part == nullptr || part->Contains(this)) return false;
    try {
        if (contentKind_ != kContentNone) ConvertToMultipart();
        if (bodyParts_.Add(part)) part->AddRef();
    } catch (const std::bad_alloc&) {
        return false;
    }
    contentKind_ = kContentMultipart;
    log::Event(log::kTrace, kEventAddPart);
    return true;
}

uint32_t MIMEEntity::DecodeFromFile(const char* path) {
    log::Text(log::kTrace, kEventDecodeFile, path);
    if (InUse()) {
        log::Number(log::kFailure, kEventDecodeFileFailed, codes::kBusy);
        return codes::kBusy;
    }
    BusyScope busy(*this);
    platform::FileHandle file = platform::kInvalidFile;
    uint32_t code = path != nullptr ? platform::OpenFileForRead(path, &file) : codes::kFileNotFound;
    if (code != 0 || file == platform::kInvalidFile) {
        if (code != 0) log::Number(log::kFailure, kEventDecodeFileFailed, code);
        return code;
    }
    uint64_t size = 0;
    code = platform::GetSizeOfFile(file, &size);
    // The file is read ahead in larger blocks, which saves system calls, and
    // still handed to the parser in pieces of kFileReadPieceSize, so the
    // parser meets the very cuts it always meets. A block that cannot be
    // read (or allocated) turns the reading to single pieces, so the pieces
    // before a bad spot are still fed and the failing read gives the code.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kFileReadAheadSize]);
    uint8_t piece[kFileReadPieceSize];
    uint64_t fed = 0;
    while (code == 0 && fed < size) {
        uint8_t* buffer = block != nullptr ? block.get() : piece;
        const uint32_t room = block != nullptr ? kFileReadAheadSize : kFileReadPieceSize;
        uint64_t left = size - fed;
        uint32_t want = left < room ? static_cast<uint32_t>(left) : room;
        uint32_t got = 0;
        code = platform::ReadFromFile(file, buffer, want, &got);
        if (code != 0 && block != nullptr) {
            block.reset();
            code = 0;
            continue;
        }
        if (code != 0) break;
        if (got == 0) {
            // The file is shorter than its size said: the input ends here.
            code = ParseData(nullptr, 0, 1);
            break;
        }
        for (uint32_t at = 0; at < got && code == 0;) {
            const uint32_t n = got - at < kFileReadPieceSize ? got - at : kFileReadPieceSize;
            fed += n;
            code = ParseData(buffer + at, n, fed >= size ? 1 : 0);
            at += n;
        }
    }
    platform::CloseFile(file);
    if (code != 0 && code != codes::kPending) log::Number(log::kFailure, kEventDecodeFileFailed, code);
    return code;
}

uint32_t MIMEEntity::DecodeFromBuffer(const uint8_t* data, uint32_t length) {
    log::Event(log::kTrace, kEventDecodeBuffer);
    if (InUse()) {
        log::Number(log::kFailure, kEventDecodeBufferFailed, codes::kBusy);
        return codes::kBusy;
    }
    BusyScope busy(*this);
    uint32_t code = ParseData(data, length, 1);
    if (code != 0 && code != codes::kPending) log::Number(log::kFailure, kEventDecodeBufferFailed, code);
    return code;
}

}  // namespace qvmime
