// Decodes a message from a file or standard input through a push stream,
// piece by piece as it is read, handing each leaf's decoded body to a
// BodyTarget; the message never has to be in memory whole. An attached
// message (message/rfc822, message/global) is decoded too, as its body
// arrives, by a decoder of its own whose paths continue the part's path.
#ifndef QVMIME_TOOLS_QVMIME_MESSAGE_DECODER_H
#define QVMIME_TOOLS_QVMIME_MESSAGE_DECODER_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "qvmime/qvmime.h"

namespace qvmime::tool {

// One entity of a decoded message.
struct DecodedPart {
    QVMIME_HANDLE entity = nullptr;  // borrowed from the message
    std::string path;                // "1" for the message, "1.2" for its second part
    size_t depth = 0;                // 0 for the message
    std::string type;                // media type, defaults applied ("text/plain", ...)
    bool isLeaf = false;             // has a body of its own
    bool descended = false;          // an attached message whose parts follow it
    uint64_t size = 0;               // decoded bytes of the body
};

// Receives the decoded bodies. Every call returns 0 to go on, or reports
// its failure (naming the file it concerns) and returns the code, which
// stops the decoding.
class BodyTarget {
public:
    virtual ~BodyTarget() = default;
    virtual uint32_t Open(DecodedPart& part) = 0;
    virtual uint32_t Write(DecodedPart& part, const QVMIME_BYTE* data, size_t length) = 0;
    virtual uint32_t Close(DecodedPart& part) = 0;
    // The file a part's body went to, for messages about it ("" for none).
    virtual std::string FileOf(const DecodedPart&) const { return std::string(); }
};

// A BodyTarget that only counts: for commands that show the message.
class CountingTarget : public BodyTarget {
public:
    uint32_t Open(DecodedPart&) override { return 0; }
    uint32_t Write(DecodedPart&, const QVMIME_BYTE*, size_t) override { return 0; }
    uint32_t Close(DecodedPart&) override { return 0; }
};

// Attached messages are decoded down to this many levels below the outer
// message, the library's own nesting limit; deeper ones stay whole parts.
constexpr size_t kMaxDescentDepth = 64;

class MessageDecoder {
public:
    // rootPath and rootDepth place the message in an outer one ("1", 0 for
    // a message of its own).
    explicit MessageDecoder(BodyTarget* target, std::string rootPath = "1", size_t rootDepth = 0);
    ~MessageDecoder();
    MessageDecoder(const MessageDecoder&) = delete;
    MessageDecoder& operator=(const MessageDecoder&) = delete;

    // Whether attached messages are decoded (the default) or kept whole.
    void SetDescend(bool descend) { descend_ = descend; }

    // Reads and decodes the message at path ("-": standard input). Returns
    // kExitDone, or reports the failure (naming the input) and returns
    // kExitFailure. Bodies already handed to the target stay there.
    int Decode(const std::string& path);

    // The same in steps, for a message that is part of a larger input (a
    // mailbox, an attached message): Begin, Feed each piece, Finish. Feed
    // and Finish return 0 or the code that stopped the decoding.
    uint32_t Begin(const std::string& inputName);
    uint32_t Feed(const char* data, size_t length);
    uint32_t Finish();
    // Reports a failure of Feed or Finish (unless the target reported it)
    // and returns kExitFailure.
    int ReportDecodeFailure(uint32_t code) const;

    // Whether the target reported a failure (which stops all decoding).
    bool TargetFailed() const { return targetCode_ != 0; }

    // After Decode: a message that ended inside its header block is
    // reported and gives kExitFailure, and so does one with an attached
    // message the library refused (reported when it happened). One that ended before the closing
    // boundary of its multipart body (its own or an attached message's) is
    // reported as a warning naming the part and the file that may be cut,
    // and gives kExitDone: everything that came has been decoded.
    int CheckComplete() const;
    // Whether this message or an attached one lacks its closing boundary.
    bool Cut() const;

    // The decoded message (null before Decode).
    QVMIME_HANDLE Message() const { return message_; }

    // Every entity in document order, taken from the finished tree, with the
    // sizes counted while decoding; the entities of a descended attached
    // message follow its part.
    std::vector<DecodedPart> Entities() const;
    // The same entities handed to visit one by one, none kept: a message of
    // many parts is walked without a copy of each.
    void ForEachEntity(const std::function<void(const DecodedPart&)>& visit) const;

    // How the input is named in messages: the path, or "standard input".
    const std::string& InputName() const { return inputName_; }

private:
    static QVMIME_U32 QVMIME_CALL OnEntity(void* context, QVMIME_HANDLE entity);
    static QVMIME_U32 QVMIME_CALL OnOpenPart(void* context, QVMIME_HANDLE entity, void** partContext);
    static QVMIME_U32 QVMIME_CALL OnWrite(void* context, QVMIME_HANDLE entity, const QVMIME_BYTE* data,
                                          QVMIME_U32 length, QVMIME_U32 end);

    // What is kept of every entity: what the tree cannot tell again (its
    // decoded size, whether it had a body) and the decoder of its body when
    // it is a descended attached message. The entity's custom data is its
    // place here plus one. Kept small: a message may have millions of parts.
    struct Slot {
        uint64_t size = 0;
        std::unique_ptr<MessageDecoder> inner;
        bool isLeaf = false;
        bool descended = false;
        bool innerFailed = false;  // the library refused the attached message
    };
    // An entity that may still get parts, or whose body is being read: the
    // part as the target sees it, the decoder and the entity's slot.
    struct Open {
        MessageDecoder* decoder;
        DecodedPart part;
        Slot* slot;
    };

    Open& Announce(QVMIME_HANDLE entity);
    // The slot of an entity of this message, or null.
    const Slot* SlotOf(QVMIME_HANDLE entity) const;
    uint32_t FeedInner(Open& open, const QVMIME_BYTE* data, size_t length, bool end);
    void WatchForClosingBoundary(const char* data, size_t length);
    void WatchForHeaderEnd(const char* data, size_t length);

    // Warns about missing closing boundaries here and in attached messages.
    void WarnIfCut(const std::string& inputName) const;
    bool AnyInnerFailed() const;

    BodyTarget* target_;
    std::string rootPath_;
    size_t rootDepth_;
    bool descend_ = true;
    QVMIME_HANDLE message_ = nullptr;
    QVMIME_STREAM stream_ = nullptr;
    std::string inputName_;
    std::deque<Slot> slots_;
    // Innermost last; a deque, so that the part a body is being written to
    // stays where it is.
    std::deque<Open> open_;
    std::optional<DecodedPart> lastLeaf_;  // the leaf whose body came last
    uint32_t targetCode_ = 0;         // a failure the target has reported
    bool innerFailed_ = false;        // an attached message was refused
    uint64_t bytesRead_ = 0;

    // The empty line that ends the message's header block, looked for in
    // the input: the line start before it, and a CR that may begin it.
    bool headerEndSeen_ = false;
    bool atLineStart_ = true;
    bool carriageReturnAtLineStart_ = false;

    // The message's closing delimiter line, looked for in the input.
    std::string closingDelimiter_;
    std::string watchTail_;
    bool closingSeen_ = false;
};

}  // namespace qvmime::tool

#endif
