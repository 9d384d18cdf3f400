// The writer: an entity tree back into MIME text, with suspension at parts
// whose data the caller pushes, and the three encode operations.
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "codecs/base64_stream.h"
#include "codecs/quoted_printable_stream.h"
#include "sinks/buffered_output_stream.h"
#include "entity/mime_entity.h"
#include "entity/result_codes.h"
#include "headers/mime_field.h"
#include "log/log.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventEncodeFile = 114;
constexpr uint32_t kEventEncodeFileFailed = 115;
constexpr uint32_t kEventEncodeBuffer = 116;
constexpr uint32_t kEventEncodeBufferFailed = 117;
constexpr uint32_t kEventEncodeStream = 118;
constexpr uint32_t kEventEncodeStreamFailed = 119;
constexpr uint32_t kEventCompleteHeaders = 106;
constexpr uint32_t kEventDefaultType = 107;
constexpr uint32_t kEventGeneratedBoundary = 108;
constexpr uint32_t kEventWriteMultipart = 135;
constexpr uint32_t kEventTransferEncoding = 136;
constexpr uint32_t kEventBufferContent = 138;
constexpr uint32_t kEventFileContent = 139;
constexpr uint32_t kEventFileFailed = 140;
constexpr uint32_t kEventBufferFailed = 141;
constexpr uint32_t kEventStreamContent = 142;
constexpr uint32_t kEventPushFailed = 143;
constexpr uint32_t kEventContentWritten = 157;
constexpr uint32_t kEventNoBoundary = 161;
constexpr uint32_t kEventNoContentType = 162;


constexpr char kContentType[] = "Content-Type";
constexpr char kTransferEncoding[] = "Content-Transfer-Encoding";
constexpr char kBoundary[] = "boundary";
constexpr char kDefaultMultipartType[] = "multipart/mixed";

// The end of a message is one write of no bytes; callbacks get a valid pointer.
constexpr uint8_t kNoBytes[1] = {0};

// A number for each generated boundary: a bijective mix of a per-process
// counter, keyed from a random source, so that the numbers differ between
// entities and disclose nothing about the process (such as addresses).
class BoundaryNumbers {
public:
    BoundaryNumbers() {
        try {
            std::random_device device;
            offset_ = device();
            key_ = device();
        } catch (...) {
            // No random device: the clock still varies between processes.
            platform::LocalTime now = platform::GetLocalClock();
            offset_ = now.milliseconds * 2654435761u + now.second * 40503u + now.minute;
            key_ = offset_ * 2246822519u + now.hour;
        }
    }
    uint32_t Next() { return Mix(counter_.fetch_add(1, std::memory_order_relaxed) + offset_) ^ key_; }

private:
    // The finaliser of a well-known 32-bit hash: a bijection on 32 bits.
    static uint32_t Mix(uint32_t x) {
        x ^= x >> 16;
        x *= 0x85EBCA6Bu;
        x ^= x >> 13;
        x *= 0xC2B2AE35u;
        x ^= x >> 16;
        return x;
    }
    uint32_t offset_ = 0;
    uint32_t key_ = 0;
    std::atomic<uint32_t> counter_{0};
};

}  // namespace

HeapString MIMEEntity::MakeBoundary() {
    static BoundaryNumbers numbers;
    platform::LocalTime now = platform::GetLocalClock();
    char text[64];
    std::snprintf(text, sizeof text, "--=_NextPart_QV_%02u%02u%02u%03u.%u", now.hour, now.minute, now.second,
                  now.milliseconds, numbers.Next());
    return HeapString(text);
}

uint32_t MIMEEntity::Write(MIMELibOutputStream* stream) {
    if (IsMultipart()) {
        log::Event(log::kTrace, kEventCompleteHeaders);
        if (FindField(kContentType) == nullptr) {
            SetHeader(kContentType, kDefaultMultipartType);
            if (log::kWarning <= log::ActiveLevel()) {
                WideHeapString wide(kDefaultMultipartType);
                log::WriteWideText(log::kWarning, kEventDefaultType, wide.text());
            }
        }
        MIMEField* field = FindField(kContentType);
        HeapString boundary;
        if (field != nullptr && (!field->GetParameter(kBoundary, boundary) || boundary.IsNull())) {
            HeapString generated = MakeBoundary();
            field->SetParameter(kBoundary, generated.text(), nullptr, nullptr);
            log::Text(log::kWarning, kEventGeneratedBoundary, generated.text());
        }
    }
    if (headers_.Write(stream) != 0) return codes::kWriteHeaders;
    if (!IsMultipart()) return WriteLeaf(stream);
    MIMEField* field = FindField(kContentType);
    if (field == nullptr) {
        log::Event(log::kFailure, kEventNoContentType);
        return codes::kNoContentType;
    }
    HeapString boundary;
    if (!field->GetParameter(kBoundary, boundary) || boundary.IsNull()) {
        log::Event(log::kFailure, kEventNoBoundary);
        return codes::kNoBoundary;
    }
    log::Text(log::kTrace, kEventWriteMultipart, boundary.text());
    return bodyParts_.WriteParts(stream, boundary.text());
}

uint32_t MIMEEntity::WriteLeaf(MIMELibOutputStream* stream) {
    DestroyStage();
    awaitingPush_ = false;
    writeOutput_ = stream;
    HeapString encoding;
    bool base64 = false;
    if (GetHeader(kTransferEncoding, encoding) && !encoding.IsNull()) {
        log::Text(log::kTrace, kEventTransferEncoding, encoding.text());
        if (encoding.CompareNoCase("base64") == 0) {
            base64 = true;
            writeStage_ = new Base64EncodeStream(stream);
        } else if (encoding.CompareNoCase("quoted-printable") == 0) {
            writeStage_ = new QuotedPrintableEncodeStream(stream);
        }
    }
    uint32_t code = 0;
    if (filePath_ != nullptr) {
        code = WriteFileContent();
    } else if (bufferData_ != nullptr && bufferLength_ != 0) {
        code = WriteBufferContent(base64);
    } else if (contentKind_ == kContentBuffer && memorySink_ != nullptr) {
        code = WriteMemoryContent();
    } else if (stream_ != nullptr) {
        // The stage stays for the pushes; WritePartData goes on from here.
        log::Event(log::kTrace, kEventStreamContent);
        awaitingPush_ = true;
        return codes::kPending;
    }
    // A stage whose content failed is not used again either.
    DestroyStage();
    return code;
}

uint32_t MIMEEntity::WriteFileContent() {
    log::Text(log::kTrace, kEventFileContent, filePath_->text());
    platform::FileHandle file = platform::kInvalidFile;
    uint32_t code = filePath_->IsNull() ? codes::kFileNotFound : platform::OpenFileForRead(filePath_->text(), &file);
    if (code != 0 || file == platform::kInvalidFile) {
        if (code != 0) {
            log::Number(log::kFailure, kEventFileFailed, code);
        } else {
            log::Event(log::kTrace, kEventContentWritten);
        }
        return code;
    }
    MIMELibOutputStream* head = writeStage_ != nullptr ? writeStage_ : writeOutput_;
    const uint32_t endFlag = writeStage_ != nullptr ? 1 : 0;
    uint64_t size = 0;
    code = platform::GetSizeOfFile(file, &size);
    uint64_t written = 0;
    uint8_t piece[kFileReadPieceSize];
    while (code == 0 && written < size) {
        uint64_t left = size - written;
        uint32_t want = left < kFileReadPieceSize ? static_cast<uint32_t>(left) : kFileReadPieceSize;
        uint32_t got = 0;
        code = platform::ReadFromFile(file, piece, want, &got);
        if (code != 0) break;
        if (got == 0) {
            // The file is shorter than its size said: the content ends here.
            code = head->Write(piece, 0, endFlag);
            break;
        }
        written += got;
        code = head->Write(piece, got, written >= size ? endFlag : 0);
    }
    platform::CloseFile(file);
    if (code == 0) {
        log::Event(log::kTrace, kEventContentWritten);
    } else if (code != codes::kPending) {
        log::Number(log::kFailure, kEventFileFailed, code);
    }
    return code;
}

uint32_t MIMEEntity::WriteBufferContent(bool base64) {
    log::Event(log::kTrace, kEventBufferContent);
    if (base64 || writeStage_ == nullptr) {
        // A memory sink may keep the body as the caller's bytes and make its
        // text when it is read out: it is then copied once, into the reader's
        // buffer.
        std::unique_ptr<HeldBody> held;
        if (base64) {
            held = std::make_unique<HeldBase64Body>(bufferData_, bufferLength_);
        } else {
            held = std::make_unique<HeldBytes>(bufferData_, bufferLength_);
        }
        if (writeOutput_->Hold(held)) {
            log::Event(log::kTrace, kEventContentWritten);
            return 0;
        }
    }
    MIMELibOutputStream* head = writeStage_ != nullptr ? writeStage_ : writeOutput_;
    // Straight from the caller's buffer through the stage: no copy.
    uint32_t code = head->Write(bufferData_, bufferLength_, writeStage_ != nullptr ? 1 : 0);
    if (code == 0) {
        log::Event(log::kTrace, kEventContentWritten);
    } else if (code != codes::kPending) {
        log::Number(log::kFailure, kEventBufferFailed, code);
    }
    return code;
}

uint32_t MIMEEntity::WriteMemoryContent() {
    // A body decoded into memory is written again from its blocks.
    log::Event(log::kTrace, kEventBufferContent);
    MIMELibOutputStream* head = writeStage_ != nullptr ? writeStage_ : writeOutput_;
    const uint32_t endFlag = writeStage_ != nullptr ? 1 : 0;
    BinaryDataList& blocks = memorySink_->blocks();
    uint32_t count = blocks.count();
    uint32_t code = 0;
    if (count == 0) code = head->Write(kNoBytes, 0, endFlag);
    for (uint32_t i = 0; i < count && code == 0; ++i) {
        BinaryData* block = blocks.GetAt(i);
        uint32_t length = block != nullptr ? block->length() : 0;
        code = head->Write(length != 0 ? block->storage() : kNoBytes, length, i + 1 == count ? endFlag : 0);
    }
    if (code == 0) {
        log::Event(log::kTrace, kEventContentWritten);
    } else if (code != codes::kPending) {
        log::Number(log::kFailure, kEventBufferFailed, code);
    }
    return code;
}

void MIMEEntity::DestroyStage() {
    delete writeStage_;
    writeStage_ = nullptr;
}

uint32_t MIMEEntity::WritePartData(const uint8_t* data, uint32_t length, uint32_t end) {
    // Bytes pushed before the writer got here have nowhere to go.
    if (!awaitingPush_ || writeOutput_ == nullptr) return 0;
    if (data == nullptr) length = 0;
    MIMELibOutputStream* head = writeStage_ != nullptr ? writeStage_ : writeOutput_;
    // Only a stage sees the end flag; the output goes on after this part.
    uint32_t code = head->Write(length != 0 ? data : kNoBytes, length, end != 0 && writeStage_ != nullptr ? 1 : 0);
    if (code != 0) {
        if (code != codes::kPending) log::Number(log::kFailure, kEventPushFailed, code);
        return code;
    }
    if (end == 0) return 0;
    DestroyStage();
    awaitingPush_ = false;
    log::Event(log::kTrace, kEventContentWritten);
    return ContinueAfterPart(writeOutput_);
}

uint32_t MIMEEntity::ContinueAfterPart(MIMELibOutputStream* stream) {
    // The top of an encode ends the message even when it is itself a part of
    // a larger tree.
    if (parentList_ != nullptr && !encodeRoot_) return parentList_->ContinueParts(stream);
    encodeRoot_ = false;
    uint32_t code = stream->Write(kNoBytes, 0, 1);
    // The message in a file is complete: the file is closed now.
    if (encodeFileBuffer_ != nullptr && stream == encodeFileBuffer_) CloseFileEncode();
    return code;
}

void MIMEEntity::ResetWriteState() noexcept { ForgetOutput(nullptr); }

void MIMEEntity::ForgetOutput(const MIMELibOutputStream* output) noexcept {
    VisitTree(
        [](MIMEEntity& entity, const void* context) {
            const auto* forgotten = static_cast<const MIMELibOutputStream*>(context);
            if (forgotten != nullptr && entity.writeOutput_ != forgotten) return;
            entity.DestroyStage();
            entity.writeOutput_ = nullptr;
            entity.awaitingPush_ = false;
            entity.encodeRoot_ = false;
        },
        output);
}

uint32_t MIMEEntity::EncodeInto(MIMELibOutputStream* stream) {
    encodeRoot_ = true;
    uint32_t code = Write(stream);
    if (code != codes::kPending) encodeRoot_ = false;
    return code;
}

uint32_t MIMEEntity::EncodeToFile(const char* path) {
    log::Text(log::kTrace, kEventEncodeFile, path);
    // A new encode replaces an unfinished one: its pending parts let go of
    // the old file before it is closed.
    ResetWriteState();
    CloseFileEncode();
    // Open may throw (its path conversion allocates): the sink is owned here
    // until the entity takes it.
    auto opened = std::make_unique<MIMELibFileOutputStream>();
    WideHeapString widePath(path);
    if (path == nullptr || widePath.text() == nullptr || !opened->Open(widePath.text())) {
        log::Number(log::kFailure, kEventEncodeFileFailed, codes::kOpenFailed);
        return codes::kOpenFailed;
    }
    // From here the entity holds the sink and its buffer: the parts the
    // writer waits at, and those a failure (an exception included) leaves
    // halfway, point at them until the next encode or the release.
    MIMELibFileOutputStream* sink = opened.release();
    encodeFileSink_ = sink;
    // The writer's many small writes (one per encoded line) reach the file
    // in blocks.
    encodeFileBuffer_ = new BufferedOutputStream(sink);
    uint32_t code = EncodeInto(encodeFileBuffer_);
    if (code == codes::kPending) {
        // The pushes that complete the message write into this file; what
        // was written so far is in it already.
        encodeFileBuffer_->Flush();
        return code;
    }
    uint32_t flushed = encodeFileBuffer_->Flush();
    if (code == 0) code = flushed;
    CloseFileEncode();
    if (code != 0) log::Number(log::kFailure, kEventEncodeFileFailed, code);
    return code;
}

void MIMEEntity::CloseFileEncode() {
    if (encodeFileBuffer_ != nullptr) {
        encodeFileBuffer_->Flush();
        delete encodeFileBuffer_;
        encodeFileBuffer_ = nullptr;
    }
    DestroySink(encodeFileSink_);
}

uint32_t MIMEEntity::EncodeToBuffer(uint8_t* buffer, uint32_t* length) {
    if (length == nullptr) return codes::kInvalidParameter;
    if (encodeMemorySink_ == nullptr) {
        log::Event(log::kTrace, kEventEncodeBuffer);
        std::unique_ptr<MIMELibBufferOutputStream> made(new (std::nothrow) MIMELibBufferOutputStream());
        if (made == nullptr) {
            log::Number(log::kFailure, kEventEncodeBufferFailed, codes::kOutOfMemory);
            return codes::kOutOfMemory;
        }
        ResetWriteState();  // may throw: the sink is not the entity's yet
        MIMELibBufferOutputStream* sink = made.release();
        encodeMemorySink_ = sink;
        // Bodies from callers' buffers stay theirs until they are copied out.
        sink->HoldBodies();
        uint32_t code = EncodeInto(sink);
        if (code != 0) {
            if (code != codes::kPending) log::Number(log::kFailure, kEventEncodeBufferFailed, code);
            return code;
        }
    }
    if (buffer == nullptr || *length == 0) {
        encodeMemorySink_->CopyOut(nullptr, length);
        return 0;
    }
    uint32_t room = *length;
    encodeMemorySink_->CopyOut(buffer, length);
    if (room >= *length) return 0;
    *length = room;
    log::Number(log::kFailure, kEventEncodeBufferFailed, codes::kMoreData);
    return codes::kMoreData;
}

uint32_t MIMEEntity::EncodeToStream(WriteCallback write, void* context) {
    log::Event(log::kTrace, kEventEncodeStream);
    std::unique_ptr<QVMIMEStreamOutputStream> made(new (std::nothrow) QVMIMEStreamOutputStream());
    if (made == nullptr) {
        log::Number(log::kFailure, kEventEncodeStreamFailed, codes::kOutOfMemory);
        return codes::kOutOfMemory;
    }
    ResetWriteState();  // may throw: the sink is not the entity's yet
    DestroySink(callbackSink_);
    QVMIMEStreamOutputStream* sink = made.release();
    callbackSink_ = sink;
    sink->SetCallback(write, context, nullptr);
    uint32_t code = EncodeInto(sink);
    if (code != 0 && code != codes::kPending) log::Number(log::kFailure, kEventEncodeStreamFailed, code);
    return code;
}

}  // namespace qvmime
