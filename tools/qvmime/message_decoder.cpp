#include "message_decoder.h"

#include <cstdio>

#include "entity_fields.h"
#include "os_services.h"
#include "output.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

constexpr size_t kReadPieceSize = 64 * 1024;
// Inputs larger than this show a progress line when standard error is a terminal.
constexpr uint64_t kProgressThreshold = 16ull * 1024 * 1024;
constexpr uint64_t kProgressStep = 1024 * 1024;
constexpr uint64_t kMebibyte = 1024 * 1024;

class Progress {
public:
    Progress(const std::string& inputName, int64_t total)
        : inputName_(inputName), total_(total), enabled_(StandardErrorIsTerminal()) {}
    ~Progress() {
        if (shown_) WriteStandardError(std::string("\r").append(width_, ' ').append("\r"));
    }

    void Update(uint64_t done) {
        if (!enabled_ || done < nextUpdate_) return;
        nextUpdate_ = done + kProgressStep;
        bool large = total_ >= 0 ? static_cast<uint64_t>(total_) > kProgressThreshold : done > kProgressThreshold;
        if (!large) return;
        char line[160];
        if (total_ > 0) {
            std::snprintf(line, sizeof line, "qvmime: reading %s: %3u%% (%llu of %llu MiB)",
                          inputName_.c_str(), static_cast<unsigned>(done * 100 / static_cast<uint64_t>(total_)),
                          static_cast<unsigned long long>(done / kMebibyte),
                          static_cast<unsigned long long>(static_cast<uint64_t>(total_) / kMebibyte));
        } else {
            std::snprintf(line, sizeof line, "qvmime: reading %s: %llu MiB", inputName_.c_str(),
                          static_cast<unsigned long long>(done / kMebibyte));
        }
        std::string text = line;
        if (text.size() > width_) width_ = text.size();
        WriteStandardError("\r" + text);
        shown_ = true;
    }

private:
    std::string inputName_;
    int64_t total_;
    bool enabled_;
    bool shown_ = false;
    size_t width_ = 0;
    uint64_t nextUpdate_ = 0;
};

std::string BoundaryOf(QVMIME_HANDLE entity) {
    std::optional<uint32_t> index = FindFieldIndex(entity, "Content-Type");
    if (!index) return std::string();
    for (const Parameter& parameter : ReadParameters(entity, *index)) {
        if (EqualsIgnoringCase(parameter.name, "boundary")) return parameter.value;
    }
    return std::string();
}

}  // namespace

MessageDecoder::MessageDecoder(BodyTarget* target) : target_(target) {}

MessageDecoder::~MessageDecoder() {
    if (message_ != nullptr) QVMIMERelease(message_);
}

MessageDecoder::Slot& MessageDecoder::Announce(QVMIME_HANDLE entity) {
    auto known = byEntity_.find(entity);
    if (known != byEntity_.end()) return *known->second;
    Slot slot{this, DecodedPart()};
    slot.part.entity = entity;
    // The parser adds a part to its multipart entity before it reads the
    // part's header block, so the new entity is the last part of the
    // innermost open entity that has it.
    while (!open_.empty()) {
        const DecodedPart& parent = open_.back()->part;
        QVMIME_U32 count = 0;
        QVMIMEGetPartCount(parent.entity, &count);
        QVMIME_HANDLE last = count > 0 ? QVMIMEGetPartEx(parent.entity, count - 1) : nullptr;
        if (last != nullptr) QVMIMERelease(last);
        if (last == entity) {
            slot.part.path = parent.path + "." + std::to_string(count);
            slot.part.depth = parent.depth + 1;
            slot.part.type = MediaTypeOf(entity, DefaultPartType(parent.type));
            break;
        }
        open_.pop_back();
    }
    if (slot.part.path.empty()) {
        // Assigned as a string, not a literal: GCC 12 takes the literal's
        // copy for an overlapping one when it optimises (-Wrestrict).
        slot.part.path = std::string("1");
        slot.part.type = MediaTypeOf(entity, DefaultPartType(std::string()));
    }
    slots_.push_back(slot);
    Slot* stored = &slots_.back();
    byEntity_.emplace(entity, stored);
    open_.push_back(stored);
    return *stored;
}

QVMIME_U32 QVMIME_CALL MessageDecoder::OnEntity(void* context, QVMIME_HANDLE entity) {
    auto* self = static_cast<MessageDecoder*>(context);
    Slot& slot = self->Announce(entity);
    if (slot.part.depth == 0 && self->closingDelimiter_.empty() && IsMultipartEntity(entity)) {
        std::string boundary = BoundaryOf(entity);
        if (!boundary.empty()) self->closingDelimiter_ = "\n--" + boundary + "--";
    }
    return 1;
}

QVMIME_U32 QVMIME_CALL MessageDecoder::OnOpenPart(void* context, QVMIME_HANDLE entity, void** partContext) {
    auto* self = static_cast<MessageDecoder*>(context);
    Slot& slot = self->Announce(entity);
    slot.part.isLeaf = true;
    uint32_t code = self->target_->Open(slot.part);
    if (code != 0) {
        // The library reports a refusal as such; the reason is ours to tell.
        self->targetCode_ = code;
        return 0;
    }
    *partContext = &slot;
    return 1;
}

QVMIME_U32 QVMIME_CALL MessageDecoder::OnWrite(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data,
                                               QVMIME_U32 length, QVMIME_U32 end) {
    auto* slot = static_cast<Slot*>(context);
    BodyTarget* target = slot->decoder->target_;
    slot->part.size += length;
    uint32_t code = length > 0 ? target->Write(slot->part, data, length) : 0;
    if (code == 0 && end != 0) code = target->Close(slot->part);
    if (code != 0) slot->decoder->targetCode_ = code;
    return code;
}

uint32_t MessageDecoder::Push(QVMIME_STREAM stream, const char* data, size_t length, bool end) {
    uint32_t code = QVMIMEWriteStream(stream, data, static_cast<QVMIME_U32>(length), end ? 1u : 0u);
    WatchForHeaderEnd(data, length);
    WatchForClosingBoundary(data, length);
    return code;
}

void MessageDecoder::WatchForHeaderEnd(const char* data, size_t length) {
    for (size_t i = 0; i < length && !headerEndSeen_; ++i) {
        char c = data[i];
        if (c == '\n' && (atLineStart_ || carriageReturnAtLineStart_)) {
            headerEndSeen_ = true;
        } else if (c == '\r' && atLineStart_) {
            carriageReturnAtLineStart_ = true;
            atLineStart_ = false;
        } else {
            atLineStart_ = c == '\n';
            carriageReturnAtLineStart_ = false;
        }
    }
}

void MessageDecoder::WatchForClosingBoundary(const char* data, size_t length) {
    if (closingSeen_ || closingDelimiter_.empty() || length == 0) return;
    watchTail_.append(data, length);
    if (watchTail_.find(closingDelimiter_) != std::string::npos) {
        closingSeen_ = true;
        watchTail_.clear();
        return;
    }
    size_t keep = closingDelimiter_.size() - 1;
    if (watchTail_.size() > keep) watchTail_.erase(0, watchTail_.size() - keep);
}

int MessageDecoder::Decode(const std::string& path) {
    inputName_ = path == "-" ? "standard input" : path;
    InputFile input;
    uint32_t code = input.Open(path);
    if (code != 0) return ReportFailure("read", inputName_, code);

    message_ = QVMIMECreate();
    if (message_ == nullptr) return ReportFailure("decode", inputName_, QVMIMEGetLastError());
    MIMEDecodeCallbacks callbacks = {nullptr, &MessageDecoder::OnEntity, &MessageDecoder::OnOpenPart,
                                     &MessageDecoder::OnWrite, this};
    if (!QVMIMEDecodeMessageToStream(message_, &callbacks)) {
        return ReportFailure("decode", inputName_, QVMIMEGetLastError());
    }
    QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(message_);
    if (stream == nullptr) return ReportFailure("decode", inputName_, QVMIMEGetLastError());

    Progress progress(inputName_, input.Size());
    std::vector<char> buffer(kReadPieceSize);
    uint32_t decodeCode = 0;
    for (;;) {
        size_t count = 0;
        code = input.Read(buffer.data(), buffer.size(), &count);
        if (code != 0) break;
        bytesRead_ += count;
        progress.Update(bytesRead_);
        decodeCode = Push(stream, buffer.data(), count, count == 0);
        if (decodeCode != 0 || count == 0) break;
    }
    QVMIMEReleaseStream(stream);
    if (code != 0) return ReportFailure("read", inputName_, code);
    // A failure of the target has been reported by the target, with the
    // file it concerns.
    if (decodeCode != 0 && targetCode_ != 0) return kExitFailure;
    if (decodeCode != 0) return ReportFailure("decode", inputName_, decodeCode);
    return kExitDone;
}

int MessageDecoder::CheckComplete() const {
    if (bytesRead_ == 0) return ReportBadInput(inputName_, "empty input, no message");
    if (!headerEndSeen_) return ReportBadInput(inputName_, "the message ends inside its header block");
    if (!closingDelimiter_.empty() && !closingSeen_) {
        return ReportBadInput(inputName_, "no closing boundary: the message may be truncated");
    }
    return kExitDone;
}

std::vector<DecodedPart> MessageDecoder::Entities() const {
    std::vector<DecodedPart> entities;
    if (message_ == nullptr) return entities;
    std::vector<QVMIME_HANDLE> references;
    struct Pending {
        QVMIME_HANDLE entity;
        std::string path;
        size_t depth;
        std::string defaultType;
    };
    std::vector<Pending> stack = {{message_, "1", 0, DefaultPartType(std::string())}};
    while (!stack.empty()) {
        Pending next = stack.back();
        stack.pop_back();
        DecodedPart part;
        part.entity = next.entity;
        part.path = next.path;
        part.depth = next.depth;
        part.type = MediaTypeOf(next.entity, next.defaultType);
        auto counted = byEntity_.find(next.entity);
        if (counted != byEntity_.end()) {
            part.isLeaf = counted->second->part.isLeaf;
            part.size = counted->second->part.size;
        }
        std::vector<QVMIME_HANDLE> children = PartsOf(next.entity);
        if (counted == byEntity_.end()) part.isLeaf = children.empty() && !IsMultipartEntity(next.entity);
        entities.push_back(part);
        for (size_t i = children.size(); i-- > 0;) {
            stack.push_back({children[i], next.path + "." + std::to_string(i + 1), next.depth + 1,
                             DefaultPartType(part.type)});
            references.push_back(children[i]);
        }
    }
    // The message holds its own reference on every part, so the borrowed
    // handles stay valid after ours are given back.
    for (QVMIME_HANDLE reference : references) QVMIMERelease(reference);
    return entities;
}

}  // namespace qvmime::tool
