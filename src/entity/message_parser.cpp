// MIMEEntity::ParseData: the push-driven parser that turns message text into
// an entity tree. Each entity parses its own header block; a leaf sends its
// body through a decoding stage into the sink of its decode target; a
// multipart entity hands the text between its delimiter lines to one child
// per part, which parses it in the same way.
#include <cstring>
#include <new>

#include "codecs/base64_stream.h"
#include "codecs/quoted_printable_stream.h"
#include "base/result_codes.h"
#include "entity/mime_entity.h"
#include "headers/media_type.h"
#include "log/log.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventParseFailed = 149;
constexpr uint32_t kEventCallbackRefused = 150;
constexpr uint32_t kEventNoBoundary = 151;
constexpr uint32_t kEventNoContentType = 152;
constexpr uint32_t kEventTransferEncoding = 153;
constexpr uint32_t kEventLeafBody = 154;
constexpr uint32_t kEventMultipartBody = 155;
constexpr uint32_t kEventParseEnded = 156;
constexpr uint32_t kEventFirstPart = 158;
constexpr uint32_t kEventPartEnded = 159;
constexpr uint32_t kEventClosingDelimiter = 160;

// Every nested multipart costs a level of recursion (parse, scan, child's
// parse); deeper than this below the message a multipart entity is parsed as
// a leaf, so that crafted input cannot exhaust the stack.
constexpr uint32_t kMaxMultipartDepth = 64;

constexpr char kMultipartType[] = "multipart";

// Completes a header block that the input left unfinished: the first line
// break ends the last field's line, the second is the empty line.
constexpr uint8_t kHeaderBlockEnd[] = {'\r', '\n', '\r', '\n'};

constexpr uint8_t kNoBytes[1] = {0};

uint32_t WriteToChild(void* context, const uint8_t* data, uint32_t length) {
    return static_cast<MIMEEntity*>(context)->ParseData(data, length, 0);
}

uint32_t KeepText(void* context, const uint8_t* data, uint32_t length) {
    return static_cast<HeldText*>(context)->Append(data, length);
}

uint32_t WriteToHead(void* context, const uint8_t* data, uint32_t length) {
    return static_cast<StageChain*>(context)->head()->Write(data, length, 0);
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Compares a transfer encoding without case, ignoring white space around it.
bool EncodingIs(const char* value, const char* name) {
    while (IsWhiteSpace(*value)) ++value;
    size_t length = std::strlen(value);
    while (length > 0 && IsWhiteSpace(value[length - 1])) --length;
    size_t nameLength = std::strlen(name);
    if (length != nameLength) return false;
    for (size_t i = 0; i < length; ++i) {
        char a = value[i];
        char b = name[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

uint32_t MIMEEntity::ParseData(const uint8_t* data, uint32_t length, uint32_t end) {
    parseState().buffer.Append(data, length);
    const uint8_t* start = parse_->buffer.Current();
    uint32_t consumed = 0;
    uint32_t code = 0;

    // The header parser returns only when its bytes are used up or the
    // empty line has been read; what it passed over is consumed, so the body
    // begins right after the empty line.
    if (!headerBlockRead_ && parse_->buffer.Remaining() > 0) {
        MIMEHeaders::Reading& reading = parse_->headerReading;
        headers_.Parse(reading, parse_->buffer.Current(), parse_->buffer.Remaining(), end);
        uint32_t passed = reading.lastPassed();
        parse_->buffer.Advance(passed);
        consumed += passed;
        if (reading.complete()) headerBlockRead_ = true;
    }
    if (headerBlockRead_ && parse_->buffer.Remaining() > 0) code = ParseBody(consumed);
    if (end && code == 0) code = EndParse();

    if (code != 0 && code != codes::kPending) log::Number(log::kFailure, kEventParseFailed, code);
    if (rawCapture() != nullptr && code == 0 && (consumed > 0 || end)) {
        code = rawCapture()->Write(start != nullptr ? start : kNoBytes, consumed, end);
    }
    if (parse_->buffer.Remaining() == 0) {
        parse_->buffer.Reset();
    } else {
        parse_->buffer.MakeOwned();  // what an error left must outlive the caller's piece
    }
    return code;
}

uint32_t MIMEEntity::ParseBody(uint32_t& consumed) {
    uint32_t code = 0;
    if (!bodyStarted_) {
        code = StartBody();
        if (code != 0) return code;
    }
    while (code == 0 && parse_->buffer.Remaining() > 0) {
        const uint8_t* current = parse_->buffer.Current();
        const uint32_t remaining = parse_->buffer.Remaining();
        if (boundaryKnown_) {
            code = FeedParts(current, remaining, consumed);
            continue;
        }
        // A leaf, or a multipart entity without a boundary, whose text
        // reaches nothing.
        if (parse_->bodyChain.head() != nullptr && contentKind_ != kContentMultipart) {
            code = parse_->bodyChain.head()->Write(current, remaining, 0);
            if (code != 0) break;
        }
        parse_->buffer.Advance(remaining);
        consumed += remaining;
    }
    return code;
}

uint32_t MIMEEntity::StartBody() {
    static_assert(kMaxMultipartDepth < kDepthCeiling, "a depth past the limit must stay past it");
    bodyStarted_ = true;
    if (contentTypePending_) {
        contentTypePending_ = false;
        MIMEField* field = FindField("Content-Type");
        if (field == nullptr) {
            log::Event(log::kWarning, kEventNoContentType);
        } else {
            const char* value = field->GetValue();
            if (HasMediaType(value, kMultipartType) && depth_ <= kMaxMultipartDepth) {
                contentKind_ = kContentMultipart;
                if (!field->GetParameter("boundary", parse_->boundary)) {
                    log::Event(log::kFailure, kEventNoBoundary);
                    return codes::kNoBoundary;
                }
                boundaryKnown_ = true;
                // The text before the first delimiter is kept in case none
                // comes; a long one goes on in the decode target's scratch
                // folder, if it has one.
                if (decodeTarget_ != nullptr) parse_->preamble.SpillInto(decodeTarget_->ScratchFolder(*this));
                parse_->boundaryScanner.SetBoundary(parse_->boundary.text());
                parse_->boundaryScanner.StartAfterLineBreak();
            }
        }
    }
    if (contentKind_ == kContentMultipart) {
        if (!boundaryKnown_ || entityAnnounced_) return 0;
        log::Text(log::kTrace, kEventMultipartBody, parse_->boundary.text());
        entityAnnounced_ = true;
        if (decodeTarget_ != nullptr && !decodeTarget_->Accept(*this)) {
            log::Event(log::kWarning, kEventCallbackRefused);
            return codes::kCallbackRefused;
        }
        return 0;
    }
    return StartLeafBody();
}

uint32_t MIMEEntity::StartLeafBody() {
    log::Event(log::kTrace, kEventLeafBody);
    parse_->currentChild = this;
    if (decodeTarget_ != nullptr && !decodeTarget_->Accept(*this)) {
        log::Event(log::kWarning, kEventCallbackRefused);
        return codes::kCallbackRefused;
    }
    return OpenLeafOutput();
}

uint32_t MIMEEntity::OpenLeafOutput() {
    bool takesAnyCut = false;
    if (decodeTarget_ != nullptr) {
        BodyOutput output;
        const uint32_t code = decodeTarget_->Open(*this, output);
        if (code != 0) {
            if (code != codes::kNotEnoughMemory) log::Event(log::kWarning, kEventCallbackRefused);
            return code;
        }
        parse_->bodyChain.Reset(output.stream);
        parse_->bodyOutput = std::move(output.owned);
        takesAnyCut = output.takesAnyCut;
    }
    MIMELibOutputStream* output = parse_->bodyChain.sink();
    if (writeRaw_) {
        // The part's text as the library writes it; no decoding.
        return output != nullptr ? WriteHeaders(output) : 0;
    }
    MIMEField* field = FindField("Content-Transfer-Encoding");
    const char* encoding = field != nullptr ? field->GetValue() : nullptr;
    if (encoding == nullptr) return 0;
    log::Text(log::kTrace, kEventTransferEncoding, encoding);
    if (output == nullptr) return 0;  // the body reaches nothing
    std::unique_ptr<MIMELibOutputStream> stage;
    if (EncodingIs(encoding, "base64")) {
        stage.reset(new (std::nothrow) Base64DecodeStream(output));
    } else if (EncodingIs(encoding, "quoted-printable")) {
        // An output that takes any cut alike lets the decoder gather.
        stage.reset(new (std::nothrow) MIMELibQuotedPrintableDecodeStream(output, takesAnyCut));
    } else {
        return 0;  // any other encoding passes the body unchanged
    }
    if (stage == nullptr) return codes::kNotEnoughMemory;
    parse_->bodyChain.SetStage(std::move(stage));
    return 0;
}

uint32_t MIMEEntity::ScanBoundary(const uint8_t* data, uint32_t length, MIMEEntity* target,
                                  BoundaryScanner::Step& step) {
    return parse_->boundaryScanner.Scan(data, length, target != nullptr ? WriteToChild : nullptr, target, step);
}

// One pass over the body of a multipart entity: up to the next delimiter
// line, which ends the current part and opens the next one.
uint32_t MIMEEntity::FeedParts(const uint8_t* data, uint32_t length, uint32_t& consumed) {
    BoundaryScanner::Step step;
    if (parse_->currentChild == nullptr) {
        // The text before the first delimiter line is kept: when none comes
        // it is the body of a leaf (EndParse). After a delimiter line, the
        // preamble and the text after the closing delimiter reach nothing.
        uint32_t code = parse_->boundaryScanner.Scan(data, length, delimiterSeen_ ? nullptr : KeepText, &parse_->preamble, step);
        parse_->buffer.Advance(step.used);
        consumed += step.used;
        if (code != 0 || !step.lineComplete) return code;
        delimiterSeen_ = true;
        parse_->preamble.Drop();
        if (step.closing) return 0;
        log::Event(log::kDetail, kEventFirstPart);
        return CreateChild();
    }
    uint32_t code = ScanBoundary(data, length, parse_->currentChild, step);
    parse_->buffer.Advance(step.used);
    consumed += step.used;
    if (code != 0 || !step.lineComplete) return code;
    log::Event(log::kDetail, kEventPartEnded);
    MIMEEntity* ended = parse_->currentChild;
    parse_->currentChild = nullptr;
    code = ended->ParseData(nullptr, 0, 1);
    if (code != 0) return code;
    ended->DropParseState();
    if (step.closing) {
        log::Event(log::kDetail, kEventClosingDelimiter);
        return 0;
    }
    return CreateChild();
}

uint32_t MIMEEntity::CreateChild() {
    MIMEEntity* child = nullptr;
    try {
        child = new MIMEEntity(ParsedPart{}, *this);
    } catch (const std::bad_alloc&) {
        return codes::kNotEnoughMemory;
    }
    try {
        bodyParts_.Add(child);
    } catch (const std::bad_alloc&) {
        child->Release();
        return codes::kNotEnoughMemory;
    }
    parse_->currentChild = child;
    return 0;
}

uint32_t MIMEEntity::EndParse() {
    uint32_t code = 0;
    // A header block cut off by the end of the input keeps its last field,
    // and its entity still gets a body (an empty one): a part whose text
    // ends right after its header lines is an empty part, not a lost one.
    if (!headerBlockRead_) {
        MIMEHeaders::Reading& reading = parse_->headerReading;
        headers_.Parse(reading, kHeaderBlockEnd, sizeof(kHeaderBlockEnd), 1);
        if (reading.complete()) headerBlockRead_ = true;
    }
    if (headerBlockRead_ && !bodyStarted_) {
        code = StartBody();
        if (code != 0) return code;
    }
    if (parse_->currentChild != nullptr && parse_->currentChild != this) {
        // The closing delimiter never came: the last part ends here.
        MIMEEntity* ended = parse_->currentChild;
        parse_->currentChild = nullptr;
        code = ended->ParseData(nullptr, 0, 1);
        if (code != 0) return code;
        ended->DropParseState();
    }
    if (boundaryKnown_ && !delimiterSeen_ && !parse_->boundaryScanner.HoldsClosingDelimiter()) {
        code = EndAsLeaf();
        if (code != 0) return code;
    }
    parse_->boundaryScanner.DropWithheld();
    if (parse_->bodyChain.head() != nullptr) code = parse_->bodyChain.Finish();
    // The body's output is done with: one the part owns goes, its content's
    // sink is closed.
    MIMELibOutputStream* output = parse_->bodyChain.sink();
    parse_->bodyChain.Reset(nullptr);
    if (parse_->bodyOutput != nullptr) {
        parse_->bodyOutput.reset();
    } else if (output != nullptr) {
        output->Close();
    }
    // A body read into memory keeps only what it needs.
    memoryBody_.Settle();
    if (code == 0) log::Event(log::kTrace, kEventParseEnded);
    return code;
}

// A multipart entity whose text ended before any delimiter line (its
// boundary never used, or mistyped) keeps that text, with the bytes the
// scanner still withheld, as the body of a leaf, delivered and decoded like
// any leaf body.
uint32_t MIMEEntity::EndAsLeaf() {
    uint32_t code = parse_->boundaryScanner.ReleaseWithheld(KeepText, &parse_->preamble);
    if (code != 0) return code;
    boundaryKnown_ = false;
    contentKind_ = decodeKind_;
    log::Event(log::kTrace, kEventLeafBody);
    parse_->currentChild = this;
    code = OpenLeafOutput();
    if (code != 0 || parse_->bodyChain.head() == nullptr) {
        parse_->preamble.Drop();
        return code;
    }
    return parse_->preamble.Deliver(WriteToHead, &parse_->bodyChain);
}

}  // namespace qvmime
