#include "entity/message_writer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include "codecs/base64_stream.h"
#include "codecs/quoted_printable_stream.h"
#include "entity/mime_entity.h"
#include "base/result_codes.h"
#include "headers/mime_field.h"
#include "log/log.h"
#include "sinks/buffered_output_stream.h"

namespace qvmime {

namespace {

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
constexpr uint32_t kEventWritePart = 137;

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

// Runs steps of the walk, which allocate (a frame, a field, a boundary, a
// stage) and so may throw: a failed allocation ends the encode with its code
// like any other failure, so that the text written so far is never taken for
// the whole message.
template <typename Steps>
uint32_t WalkCode(Steps steps) {
    try {
        return steps();
    } catch (const std::bad_alloc&) {
        return codes::kOutOfMemory;
    }
}

}  // namespace

HeapString MIMEEntity::MakeBoundary() {
    static BoundaryNumbers numbers;
    platform::LocalTime now = platform::GetLocalClock();
    char text[64];
    std::snprintf(text, sizeof text, "--=_NextPart_QV_%02u%02u%02u%03u.%u", now.hour, now.minute, now.second,
                  now.milliseconds, numbers.Next());
    return HeapString(text);
}


MessageWriter::MessageWriter(MIMEEntity* root, MIMELibOutputStream* output) : root_(root), output_(output) {}

MessageWriter::MessageWriter(MIMEEntity* root, OwnedOutputStream sink, bool buffered)
    : root_(root), sink_(std::move(sink)), output_(sink_.get()) {
    if (buffered) {
        buffer_ = std::make_unique<BufferedOutputStream>(sink_.get());
        output_ = buffer_.get();
    }
}

MessageWriter::~MessageWriter() {
    // A writer that goes unfinished leaves in its file what it wrote so far;
    // nobody is left to hear of a failure here.
    static_cast<void>(Close());
    StopWaiting();
    while (!frames_.empty()) PopFrame();
}

void MessageWriter::StopWaiting() {
    MIMEEntity* part = pendingPart_;
    if (part == nullptr) return;
    pendingPart_ = nullptr;
    content_.DropStage();
    if (part->pendingWriter() == this) part->extras_->pendingWriter = nullptr;
    ReleaseEntity(part);
}

uint32_t MessageWriter::Close() {
    if (closed_) return 0;
    closed_ = true;
    uint32_t code = buffer_ != nullptr ? buffer_->Flush() : 0;
    if (sink_ != nullptr) sink_->Close();
    return code;
}

void MessageWriter::ReleaseEntity(MIMEEntity* entity) {
    // The writer's owner is not held: it owns the writer.
    if (entity != root_) entity->Release();
}

void MessageWriter::PopFrame() {
    MIMEEntity* entity = frames_.back().entity;
    frames_.pop_back();
    ReleaseEntity(entity);
}

void MessageWriter::WaitAt(MIMEEntity* part) {
    if (part != root_) part->AddRef();
    MessageWriter*& waiting = part->extras().pendingWriter;
    if (waiting != nullptr && waiting != this) waiting->LosePendingPart();
    waiting = this;
    pendingPart_ = part;
}

void MessageWriter::LosePendingPart() {
    MIMEEntity* part = pendingPart_;
    pendingPart_ = nullptr;
    content_.DropStage();
    if (part != nullptr) ReleaseEntity(part);
}

uint32_t MessageWriter::Settle() { return buffer_ != nullptr ? buffer_->Flush() : 0; }

uint32_t MessageWriter::WriteText(const char* text) {
    return output_->Write(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)), 0);
}

uint32_t MessageWriter::WriteDelimiter(const Frame& frame) {
    uint32_t code = WriteText("\r\n--");
    uint32_t length = frame.boundary.GetLength();
    if (code == 0 && length != 0) {
        code = output_->Write(reinterpret_cast<const uint8_t*>(frame.boundary.text()), length, 0);
    }
    return code;
}

uint32_t MessageWriter::Start() {
    running_ = true;
    uint32_t code = WalkCode([this] {
        uint32_t written = WriteEntity(root_);
        return written == 0 ? Run() : written;
    });
    if (code == 0 || code == codes::kPending) {
        // What was written so far reaches the sink now: a pending encode
        // into a file has it in the file, and a failure shows here.
        uint32_t settled = Settle();
        if (settled != 0) code = settled;
    }
    if (code != codes::kPending) failureCode_ = code;
    running_ = false;
    return code;
}

uint32_t MessageWriter::Push(const uint8_t* data, uint32_t length, uint32_t end) {
    // Bytes pushed before the writer got here, or after it went on, have
    // nowhere to go.
    if (pendingPart_ == nullptr || closed_) return 0;
    if (data == nullptr) length = 0;
    if (length != 0) pendingPart_->pushedBodyWritten_ = true;
    running_ = true;
    uint32_t code = content_.Write(length != 0 ? data : kNoBytes, length, end != 0);
    if (code == 0 && end != 0) code = Settle();
    if (code != 0) {
        if (code != codes::kPending) {
            log::Number(log::kFailure, kEventPushFailed, code);
            failureCode_ = code;
        }
        running_ = false;
        return code;
    }
    if (end == 0) {
        running_ = false;
        return 0;
    }
    content_.DropStage();
    log::Event(log::kTrace, kEventContentWritten);
    MIMEEntity* part = pendingPart_;
    pendingPart_ = nullptr;
    if (part->extras_ != nullptr) part->extras_->pendingWriter = nullptr;
    ReleaseEntity(part);
    code = WalkCode([this] {
        uint32_t finished = FinishPart();
        return finished == 0 ? Run() : finished;
    });
    if (code == 0) {
        // The message is complete: its end, and a file is closed now.
        code = output_->Write(kNoBytes, 0, 1);
        if (code == 0 && buffer_ != nullptr) code = Close();
    } else if (code == codes::kPending) {
        uint32_t settled = Settle();
        if (settled != 0) code = settled;
    }
    // A message that failed after the pushes resumed it is as incomplete as
    // one that failed in Start: its text is not handed out later.
    if (code != 0 && code != codes::kPending) failureCode_ = code;
    running_ = false;
    return code;
}

uint32_t MessageWriter::WriteEntity(MIMEEntity* entity) {
    if (entity->IsMultipart()) {
        log::Event(log::kTrace, kEventCompleteHeaders);
        if (entity->FindField(kContentType) == nullptr) {
            entity->SetHeader(kContentType, kDefaultMultipartType);
            if (log::kWarning <= log::ActiveLevel()) {
                WideHeapString wide(kDefaultMultipartType);
                log::WriteWideText(log::kWarning, kEventDefaultType, wide.text());
            }
        }
        MIMEField* field = entity->FindField(kContentType);
        HeapString boundary;
        if (field != nullptr && (!field->GetParameter(kBoundary, boundary) || boundary.IsNull())) {
            HeapString generated = MIMEEntity::MakeBoundary();
            field->SetParameter(kBoundary, generated.text(), nullptr, nullptr);
            log::Text(log::kWarning, kEventGeneratedBoundary, generated.text());
        }
    }
    // A header block that fails reports so, also where the buffer in front
    // of a file saw the failure only when passing the block on.
    uint32_t code = Settle();
    if (code != 0) return code;
    if (entity->WriteHeaders(output_) != 0 || Settle() != 0) return codes::kWriteHeaders;
    if (!entity->IsMultipart()) return WriteLeaf(entity);
    MIMEField* field = entity->FindField(kContentType);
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
    frames_.push_back(Frame{entity, 0, HeapString()});
    if (entity != root_) entity->AddRef();
    Frame& frame = frames_.back();
    frame.boundary = std::move(boundary);
    code = WriteDelimiter(frame);
    // Without parts only the closing delimiter follows (Run writes it): an
    // opening delimiter followed by a line "--" would be read back as one part.
    if (code == 0 && entity->bodyParts_.count() != 0) code = WriteText("\r\n");
    return code;
}

uint32_t MessageWriter::Run() {
    while (!frames_.empty()) {
        Frame& frame = frames_.back();
        MIMEBodyParts& parts = frame.entity->bodyParts_;
        if (frame.next >= parts.count()) {
            uint32_t code = WriteText("--\r\n");
            if (code != 0) return code;
            PopFrame();
            code = FinishPart();
            if (code != 0) return code;
            continue;
        }
        MIMEEntity* child = parts.GetAt(frame.next);
        if (child == nullptr) {
            ++frame.next;
            continue;
        }
        log::Number(log::kTrace, kEventWritePart, frame.next);
        // A child shared with another list belongs to the list that is
        // writing it now.
        child->SetParentList(&parts);
        const bool leaf = !child->IsMultipart();
        uint32_t code = 0;
        // A part without header fields starts with the empty line that ends
        // its (empty) header block; otherwise the first line of its body
        // would be read back as a header field.
        if (leaf && child->GetHeaderCount() == 0) code = WriteText("\r\n");
        if (code == 0) code = WriteEntity(child);  // may push a frame
        if (code != 0) return code;
        if (leaf) {
            code = FinishPart();
            if (code != 0) return code;
        }
    }
    return 0;
}

uint32_t MessageWriter::FinishPart() {
    if (frames_.empty()) return 0;  // the top of the encode itself
    Frame& frame = frames_.back();
    uint32_t code = WriteDelimiter(frame);
    if (code == 0 && frame.next + 1 < frame.entity->bodyParts_.count()) code = WriteText("\r\n");
    ++frame.next;
    return code;
}

uint32_t MessageWriter::WriteLeaf(MIMEEntity* leaf) {
    content_.Reset(output_);
    HeapString encoding;
    bool base64 = false;
    if (leaf->GetHeader(kTransferEncoding, encoding) && !encoding.IsNull()) {
        log::Text(log::kTrace, kEventTransferEncoding, encoding.text());
        if (encoding.CompareNoCase("base64") == 0) {
            base64 = true;
            content_.SetStage(std::make_unique<Base64EncodeStream>(output_));
        } else if (encoding.CompareNoCase("quoted-printable") == 0) {
            content_.SetStage(std::make_unique<QuotedPrintableEncodeStream>(output_));
        }
    }
    uint32_t code = 0;
    if (leaf->filePath() != nullptr) {
        code = WriteFileContent(leaf);
    } else if (leaf->bufferData() != nullptr && leaf->bufferLength() != 0) {
        code = WriteBufferContent(leaf, base64);
    } else if (leaf->contentKind_ == kContentBuffer && leaf->bodyInMemory_) {
        code = WriteMemoryContent(leaf);
    } else if (leaf->stream() != nullptr) {
        // The stage stays for the pushes, which go on from here.
        log::Event(log::kTrace, kEventStreamContent);
        WaitAt(leaf);
        return codes::kPending;
    } else if (leaf->contentKind_ == kContentStream && leaf->pushedBodyWritten_) {
        // Its pushed body went into an earlier encode and its stream is
        // gone: writing the part empty would lose that body unnoticed. The
        // encode logs its failure with this code.
        content_.DropStage();
        return codes::kPartIsStream;
    }
    // A stage whose content failed is not used again either.
    content_.DropStage();
    return code;
}

uint32_t MessageWriter::WriteFileContent(MIMEEntity* leaf) {
    const HeapString& path = *leaf->filePath();
    log::Text(log::kTrace, kEventFileContent, path.text());
    platform::FileHandle file = platform::kInvalidFile;
    uint32_t code = path.IsNull() ? codes::kFileNotFound : platform::OpenFileForRead(path.text(), &file);
    if (code != 0 || file == platform::kInvalidFile) {
        if (code != 0) {
            log::Number(log::kFailure, kEventFileFailed, code);
        } else {
            log::Event(log::kTrace, kEventContentWritten);
        }
        return code;
    }
    uint64_t size = 0;
    code = platform::GetSizeOfFile(file, &size);
    uint64_t written = 0;
    uint8_t piece[MIMEEntity::kFileReadPieceSize];
    while (code == 0 && written < size) {
        uint64_t left = size - written;
        uint32_t want = left < sizeof piece ? static_cast<uint32_t>(left) : static_cast<uint32_t>(sizeof piece);
        uint32_t got = 0;
        code = platform::ReadFromFile(file, piece, want, &got);
        if (code != 0) break;
        if (got == 0) {
            // The file is shorter than its size said: the content ends here.
            code = content_.Write(piece, 0, true);
            break;
        }
        written += got;
        code = content_.Write(piece, got, written >= size);
    }
    platform::CloseFile(file);
    if (code == 0) code = Settle();
    if (code == 0) {
        log::Event(log::kTrace, kEventContentWritten);
    } else if (code != codes::kPending) {
        log::Number(log::kFailure, kEventFileFailed, code);
    }
    return code;
}

uint32_t MessageWriter::WriteBufferContent(MIMEEntity* leaf, bool base64) {
    log::Event(log::kTrace, kEventBufferContent);
    if (base64 || !content_.hasStage()) {
        // A memory sink may keep the body as the caller's bytes and make its
        // text when it is read out: it is then copied once, into the reader's
        // buffer.
        std::unique_ptr<HeldBody> held;
        if (base64) {
            held = std::make_unique<HeldBase64Body>(leaf->bufferData(), leaf->bufferLength());
        } else {
            held = std::make_unique<HeldBytes>(leaf->bufferData(), leaf->bufferLength());
        }
        if (content_.sink()->Hold(held)) {
            log::Event(log::kTrace, kEventContentWritten);
            return 0;
        }
    }
    // Straight from the caller's buffer through the stage: no copy.
    uint32_t code = content_.Write(leaf->bufferData(), leaf->bufferLength(), true);
    if (code == 0) code = Settle();
    if (code == 0) {
        log::Event(log::kTrace, kEventContentWritten);
    } else if (code != codes::kPending) {
        log::Number(log::kFailure, kEventBufferFailed, code);
    }
    return code;
}

uint32_t MessageWriter::WriteMemoryContent(MIMEEntity* leaf) {
    // A body decoded into memory is written again from its blocks.
    log::Event(log::kTrace, kEventBufferContent);
    DecodedMemoryBody& body = leaf->memoryBody_;
    uint32_t count = body.PieceCount();
    uint32_t code = 0;
    if (count == 0) code = content_.Write(kNoBytes, 0, true);
    for (uint32_t i = 0; i < count && code == 0; ++i) {
        uint32_t length = 0;
        const uint8_t* piece = body.Piece(i, &length);
        code = content_.Write(length != 0 ? piece : kNoBytes, length, i + 1 == count);
    }
    if (code == 0) code = Settle();
    if (code == 0) {
        log::Event(log::kTrace, kEventContentWritten);
    } else if (code != codes::kPending) {
        log::Number(log::kFailure, kEventBufferFailed, code);
    }
    return code;
}

}  // namespace qvmime
