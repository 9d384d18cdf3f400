/*
 * Feeds message bytes to the library's push stream and turns its callbacks into calls on a
 * BodyTarget. Begin sets up the message and the stream, Feed pushes each piece, and Finish signals
 * the end and releases the stream; Decode runs all three over one input. During these calls
 * OnEntity and OnOpenPart place entities through Announce, and OnWrite passes body bytes to the
 * target and, for an attached message, to an inner decoder. The slots keep what the callbacks
 * learned, so that CheckComplete, Cut and ForEachEntity can use it after the input has ended.
 */
#include "message_decoder.h"

#include <cstdio>

#include "entity_fields.h"
#include "progress_line.h"
#include "os_services.h"
#include "output.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

constexpr size_t kReadPieceSize = 64 * 1024;

// The comparison is exact, so the type has to come in lower case and without parameters.
bool IsMessageType(const std::string& type) { return type == "message/rfc822" || type == "message/global"; }

// An empty result stands for a missing field, a missing parameter or an empty value. OnEntity then
// sets no closing delimiter, and no warning about a cut message can follow from it.
std::string BoundaryOf(QVMIME_HANDLE entity) {
    std::optional<uint32_t> index = FindFieldIndex(entity, "Content-Type");
    if (!index) return std::string();
    // Only the boundary's: the field may hold millions of parameters.
    for (const Parameter& parameter : ReadParametersNamed(entity, *index, "boundary")) {
        if (EqualsIgnoringCase(parameter.name, "boundary")) return parameter.value;
    }
    return std::string();
}

}  // namespace

MessageDecoder::MessageDecoder(BodyTarget* target, std::string rootPath, size_t rootDepth)
    : target_(target), rootPath_(std::move(rootPath)), rootDepth_(rootDepth) {}

MessageDecoder::~MessageDecoder() {
    // Still set if Finish never ran, for example after a read error. It goes first, while the
    // slots and open parts that its callbacks point to still exist.
    if (stream_ != nullptr) QVMIMEReleaseStream(stream_);
    // The attached messages' decoders go before the message whose parts
    // they borrow.
    slots_.clear();
    if (message_ != nullptr) QVMIMERelease(message_);
}

// Custom data 0 marks an entity that was not announced, which is why places count from one: the
// value 3 means slots_[2].
const MessageDecoder::Slot* MessageDecoder::SlotOf(QVMIME_HANDLE entity) const {
    QVMIME_U32 place = 0;
    if (!QVMIMEGetCustomData(entity, &place) || place == 0 || place > slots_.size()) return nullptr;
    return &slots_[place - 1];
}

// Finds the parent of a new entity by closing finished ones. With 1, 1.1 and 1.1.1 open and a
// second part added to the message, 1.1.1 has no parts and 1.1 ends in another part, so both are
// popped; 1 has two parts and the last is the new one, which becomes "1.2" at depth 1.
MessageDecoder::Open& MessageDecoder::Announce(QVMIME_HANDLE entity) {
    if (SlotOf(entity) != nullptr) {
        // Announced before (told of, then its body opened): still open.
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].part.entity == entity) return open_[i];
        }
    }
    DecodedPart part;
    part.entity = entity;
    // The parser adds a part to its multipart entity before it reads the
    // part's header block, so the new entity is the last part of the
    // innermost open entity that has it.
    while (!open_.empty()) {
        const DecodedPart& parent = open_.back().part;
        QVMIME_U32 count = 0;
        QVMIMEGetPartCount(parent.entity, &count);
        QVMIME_HANDLE last = count > 0 ? QVMIMEGetPartEx(parent.entity, count - 1) : nullptr;
        if (last != nullptr) QVMIMERelease(last);
        if (last == entity) {
            part.path = parent.path + "." + std::to_string(count);
            part.depth = parent.depth + 1;
            part.type = MediaTypeOf(entity, DefaultPartType(parent.type));
            break;
        }
        open_.pop_back();
    }
    // No open entity claims it, so it is the root of this decoder's message.
    if (part.path.empty()) {
        part.path = rootPath_;
        part.depth = rootDepth_;
        part.type = MediaTypeOf(entity, DefaultPartType(std::string()));
    }
    // Growing a deque at its end leaves references to its elements valid, so the slot pointers
    // held in open_ survive later additions.
    slots_.emplace_back();
    QVMIMESetCustomData(entity, static_cast<QVMIME_U32>(slots_.size()));
    open_.push_back({this, std::move(part), &slots_.back()});
    return open_.back();
}

QVMIME_U32 QVMIME_CALL MessageDecoder::OnEntity(void* context, QVMIME_HANDLE entity) {
    auto* self = static_cast<MessageDecoder*>(context);
    Open& open = self->Announce(entity);
    // Just the root's boundary is watched for. A boundary of "b1" gives "\n--b1--"; the leading
    // newline ties the match to the start of a line and fits CRLF input too.
    if (open.part.path == self->rootPath_ && self->closingDelimiter_.empty() && IsMultipartEntity(entity)) {
        std::string boundary = BoundaryOf(entity);
        if (!boundary.empty()) self->closingDelimiter_ = "\n--" + boundary + "--";
    }
    return 1;
}

QVMIME_U32 QVMIME_CALL MessageDecoder::OnOpenPart(void* context, QVMIME_HANDLE entity, void** partContext) {
    auto* self = static_cast<MessageDecoder*>(context);
    Open& open = self->Announce(entity);
    DecodedPart& part = open.part;
    Slot& slot = *open.slot;
    part.isLeaf = true;
    slot.isLeaf = true;
    // A copy, because Announce may pop the open_ entry long before WarnIfCut needs to name this
    // leaf.
    self->lastLeaf_ = part;
    // A multipart message whose text never reaches a delimiter is read as a
    // leaf: it has no closing boundary to wait for.
    if (part.path == self->rootPath_) self->closingDelimiter_.clear();
    // A part at depth 63 is still descended into, its inner message being at depth 64; one at
    // depth 64 stays whole.
    if (self->descend_ && IsMessageType(part.type) && part.depth + 1 <= kMaxDescentDepth) {
        part.descended = true;
        slot.descended = true;
        slot.inner = std::make_unique<MessageDecoder>(self->target_, part.path + ".1", part.depth + 1);
        uint32_t innerCode = slot.inner->Begin(self->inputName_);
        if (innerCode != 0) {
            // Kept as a target failure so that ReportDecodeFailure does not report the same error
            // again.
            self->targetCode_ = innerCode;
            ReportFailure("decode", self->inputName_, innerCode);
            return 0;
        }
    }
    // Comes after the choice to descend, so that the target finds descended already settled in the
    // part.
    uint32_t code = self->target_->Open(part);
    if (code != 0) {
        // The library reports a refusal as such; the reason is ours to tell.
        self->targetCode_ = code;
        return 0;
    }
    *partContext = &open;
    return 1;
}

// The context here is the Open entry that OnOpenPart handed out, not the decoder. The target gets
// the raw body of an attached message before the inner decoder does, and its Close comes last,
// after the inner message has finished. A last call may carry no bytes; it then skips Write but
// still finishes and closes.
QVMIME_U32 QVMIME_CALL MessageDecoder::OnWrite(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data,
                                               QVMIME_U32 length, QVMIME_U32 end) {
    auto* open = static_cast<Open*>(context);
    MessageDecoder* decoder = open->decoder;
    BodyTarget* target = decoder->target_;
    open->part.size += length;
    open->slot->size = open->part.size;
    uint32_t code = length > 0 ? target->Write(open->part, data, length) : 0;
    if (code == 0 && open->slot->inner != nullptr && !open->slot->innerFailed) {
        code = decoder->FeedInner(*open, data, length, end != 0);
    }
    if (code == 0 && end != 0) code = target->Close(open->part);
    // A code that gets here comes from a target, this one's or an inner decoder's, since FeedInner
    // turns library refusals into 0.
    if (code != 0) decoder->targetCode_ = code;
    return code;
}

uint32_t MessageDecoder::FeedInner(Open& open, const QVMIME_BYTE* data, size_t length, bool end) {
    MessageDecoder& inner = *open.slot->inner;
    uint32_t code = length > 0 ? inner.Feed(reinterpret_cast<const char*>(data), length) : 0;
    if (code == 0 && end) code = inner.Finish();
    if (code == 0) return 0;
    // A failure of the target stops everything; an attached message the
    // library refuses is reported, what came of it stays, and the rest of
    // the outer message goes on.
    if (inner.targetCode_ != 0) return code;
    ReportFailure("decode the attached message " + open.part.path + " of", inputName_, code);
    // The slot's flag keeps later pieces from the refused decoder, while the member makes
    // AnyInnerFailed, and so the exit code, remember the refusal.
    open.slot->innerFailed = true;
    innerFailed_ = true;
    return 0;
}

uint32_t MessageDecoder::Begin(const std::string& inputName) {
    inputName_ = inputName;
    message_ = QVMIMECreate();
    if (message_ == nullptr) return QVMIMEGetLastError();
    // The callbacks get this as their context, so the decoder must stay at its address while the
    // stream lives.
    MIMEDecodeCallbacks callbacks = {nullptr, &MessageDecoder::OnEntity, &MessageDecoder::OnOpenPart,
                                     &MessageDecoder::OnWrite, this};
    if (!QVMIMEDecodeMessageToStream(message_, &callbacks)) return QVMIMEGetLastError();
    stream_ = QVMIMEDecodeMessageFromStream(message_);
    if (stream_ == nullptr) return QVMIMEGetLastError();
    return 0;
}

// Does nothing before Begin or after Finish. The watching follows the write because OnEntity sets
// closingDelimiter_ during it: a piece that holds both the header and the closing boundary is then
// searched as well.
uint32_t MessageDecoder::Feed(const char* data, size_t length) {
    if (stream_ == nullptr) return 0;
    bytesRead_ += length;
    uint32_t code = QVMIMEWriteStream(stream_, data, static_cast<QVMIME_U32>(length), 0);
    WatchForHeaderEnd(data, length);
    WatchForClosingBoundary(data, length);
    return code;
}

uint32_t MessageDecoder::Finish() {
    if (stream_ == nullptr) return 0;
    // The end flag can still bring callbacks, so the target and the open parts must be alive here.
    // The stream is released even on failure, and a second Finish returns 0.
    uint32_t code = QVMIMEWriteStream(stream_, nullptr, 0, 1);
    QVMIMEReleaseStream(stream_);
    stream_ = nullptr;
    return code;
}

int MessageDecoder::ReportDecodeFailure(uint32_t code) const {
    // A failure of the target has been reported by the target, with the
    // file it concerns.
    if (targetCode_ != 0) return kExitFailure;
    return ReportFailure("decode", inputName_, code);
}

// The state lives in members, so an empty line split between pieces is found. In "A: b\r\n\r\n"
// the first "\n" sets atLineStart_, the next "\r" moves that to carriageReturnAtLineStart_, and
// the last "\n" ends the header. A "\r" within a line clears both flags.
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
    // One byte less than the delimiter is enough to catch a match across pieces. "\n--b1--" has 7
    // bytes, so 6 are kept: a piece ending in "\n--b1-" matches once the next begins with "-".
    size_t keep = closingDelimiter_.size() - 1;
    if (watchTail_.size() > keep) watchTail_.erase(0, watchTail_.size() - keep);
}

int MessageDecoder::Decode(const std::string& path) {
    std::string name = path == "-" ? "standard input" : path;
    inputName_ = name;
    InputFile input;
    uint32_t code = input.Open(path);
    if (code != 0) return ReportFailure("read", name, code);
    code = Begin(name);
    if (code != 0) return ReportFailure("decode", name, code);

    ProgressLine progress("reading", name, input.Size());
    std::vector<char> buffer(kReadPieceSize);
    uint32_t decodeCode = 0;
    for (;;) {
        size_t count = 0;
        code = input.Read(buffer.data(), buffer.size(), &count);
        if (code != 0) break;
        // A read of no bytes marks the end of the input and leads to Finish, whose code is judged
        // like that of Feed.
        decodeCode = count == 0 ? Finish() : Feed(buffer.data(), count);
        progress.Update(bytesRead_);
        if (decodeCode != 0 || count == 0) break;
    }
    if (code != 0) return ReportReadFailure(name, path, code);
    if (decodeCode != 0) return ReportDecodeFailure(decodeCode);
    if (bytesRead_ == 0) return ReportBadInput(name, "the input is empty: no message to read");
    return kExitDone;
}

// An empty delimiter means there was no closing boundary to wait for. Inner decoders are given the
// outer input's name, so that each warning points to the file the user named.
void MessageDecoder::WarnIfCut(const std::string& inputName) const {
    if (!closingDelimiter_.empty() && !closingSeen_) {
        std::string where;
        if (lastLeaf_) {
            std::string file = target_->FileOf(*lastLeaf_);
            where = "; part " + lastLeaf_->path + (file.empty() ? "" : " (" + Quoted(file) + ")") +
                    " may be cut short";
        }
        std::string subject = rootDepth_ == 0 ? "the message" : "the attached message " + rootPath_;
        ReportWarning(Quoted(inputName) + ": " + subject + " has no closing boundary" + where);
    }
    for (const Slot& slot : slots_) {
        if (slot.inner != nullptr) slot.inner->WarnIfCut(inputName);
    }
}

// Applies the test of WarnIfCut without reporting, and stops at the first message found cut.
bool MessageDecoder::Cut() const {
    if (!closingDelimiter_.empty() && !closingSeen_) return true;
    for (const Slot& slot : slots_) {
        if (slot.inner != nullptr && slot.inner->Cut()) return true;
    }
    return false;
}

bool MessageDecoder::AnyInnerFailed() const {
    if (innerFailed_) return true;
    // An inner decoder hides the refusal of its own attached message by returning 0, so deeper
    // levels have to be asked.
    for (const Slot& slot : slots_) {
        if (slot.inner != nullptr && slot.inner->AnyInnerFailed()) return true;
    }
    return false;
}

int MessageDecoder::CheckComplete() const {
    if (!headerEndSeen_) return ReportBadInput(inputName_, "the message ends inside its header block");
    WarnIfCut(inputName_);
    // The refusal of an attached message has been reported already.
    return AnyInnerFailed() ? kExitFailure : kExitDone;
}

std::vector<DecodedPart> MessageDecoder::Entities() const {
    std::vector<DecodedPart> entities;
    ForEachEntity([&entities](const DecodedPart& part) { entities.push_back(part); });
    return entities;
}

// Nesting within one message uses the frames vector, not the call stack; recursion happens just
// for descended messages, whose depth kMaxDescentDepth limits.
void MessageDecoder::ForEachEntity(const std::function<void(const DecodedPart&)>& visit) const {
    if (message_ == nullptr) return;
    // Depth first, each entity before its parts: a frame per open level,
    // which knows the next of its parts to visit. The message holds its
    // own reference on every part, so a borrowed handle stays valid after
    // ours is given back at once.
    struct Frame {
        QVMIME_HANDLE entity;
        std::string path;
        size_t depth;
        std::string type;
        QVMIME_U32 next;
    };
    std::vector<Frame> frames;
    auto enter = [&](QVMIME_HANDLE entity, std::string path, size_t depth, const std::string& defaultType) {
        DecodedPart part;
        part.entity = entity;
        part.path = std::move(path);
        part.depth = depth;
        part.type = MediaTypeOf(entity, defaultType);
        const Slot* counted = SlotOf(entity);
        if (counted != nullptr) {
            part.isLeaf = counted->isLeaf;
            part.descended = counted->descended;
            part.size = counted->size;
        } else {
            // Without a slot the tree has to tell: an entity with no first part that is not
            // multipart counts as a leaf.
            QVMIME_HANDLE first = QVMIMEGetPartEx(entity, 0);
            if (first != nullptr) QVMIMERelease(first);
            part.isLeaf = first == nullptr && !IsMultipartEntity(entity);
        }
        visit(part);
        if (part.descended) counted->inner->ForEachEntity(visit);
        frames.push_back({entity, std::move(part.path), depth, std::move(part.type), 0});
    };
    enter(message_, rootPath_, rootDepth_, DefaultPartType(std::string()));
    while (!frames.empty()) {
        Frame& frame = frames.back();
        QVMIME_HANDLE child = QVMIMEGetPartEx(frame.entity, frame.next);
        if (child == nullptr) {
            frames.pop_back();
            continue;
        }
        QVMIMERelease(child);
        // Indexes count from 0 and paths from 1, so the raised value is also the child's number:
        // index 0 under "1" becomes "1.1".
        ++frame.next;
        // enter may grow frames: what it needs of this one is copied first.
        std::string path = frame.path + "." + std::to_string(frame.next);
        const std::string defaultType = DefaultPartType(frame.type);
        enter(child, std::move(path), frame.depth + 1, defaultType);
    }
}

}  // namespace qvmime::tool
