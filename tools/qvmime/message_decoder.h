// Decodes a message from a file or standard input through a push stream,
// piece by piece as it is read, handing each leaf's decoded body to a
// BodyTarget; the message never has to be in memory whole.
#ifndef QVMIME_TOOLS_QVMIME_MESSAGE_DECODER_H
#define QVMIME_TOOLS_QVMIME_MESSAGE_DECODER_H

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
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
};

// A BodyTarget that only counts: for commands that show the message.
class CountingTarget : public BodyTarget {
public:
    uint32_t Open(DecodedPart&) override { return 0; }
    uint32_t Write(DecodedPart&, const QVMIME_BYTE*, size_t) override { return 0; }
    uint32_t Close(DecodedPart&) override { return 0; }
};

class MessageDecoder {
public:
    explicit MessageDecoder(BodyTarget* target);
    ~MessageDecoder();
    MessageDecoder(const MessageDecoder&) = delete;
    MessageDecoder& operator=(const MessageDecoder&) = delete;

    // Reads and decodes the message at path ("-": standard input). Returns
    // kExitDone, or reports the failure (naming the input) and returns
    // kExitFailure. Bodies already handed to the target stay there.
    int Decode(const std::string& path);

    // After Decode: reports a message that ended early (inside its header
    // block, or before the closing boundary of its multipart body) and
    // returns kExitFailure, else kExitDone.
    int CheckComplete() const;

    // The decoded message (null before Decode).
    QVMIME_HANDLE Message() const { return message_; }

    // Every entity in document order, taken from the finished tree, with the
    // sizes counted while decoding.
    std::vector<DecodedPart> Entities() const;

    // How the input is named in messages: the path, or "standard input".
    const std::string& InputName() const { return inputName_; }

private:
    static QVMIME_U32 QVMIME_CALL OnEntity(void* context, QVMIME_HANDLE entity);
    static QVMIME_U32 QVMIME_CALL OnOpenPart(void* context, QVMIME_HANDLE entity, void** partContext);
    static QVMIME_U32 QVMIME_CALL OnWrite(void* context, QVMIME_HANDLE entity, const QVMIME_BYTE* data,
                                          QVMIME_U32 length, QVMIME_U32 end);

    // A part as the callbacks see it: the part and the decoder it belongs to.
    struct Slot {
        MessageDecoder* decoder;
        DecodedPart part;
    };

    Slot& Announce(QVMIME_HANDLE entity);
    uint32_t Push(QVMIME_STREAM stream, const char* data, size_t length, bool end);
    void WatchForClosingBoundary(const char* data, size_t length);
    void WatchForHeaderEnd(const char* data, size_t length);

    BodyTarget* target_;
    QVMIME_HANDLE message_ = nullptr;
    std::string inputName_;
    std::deque<Slot> slots_;
    std::unordered_map<QVMIME_HANDLE, Slot*> byEntity_;
    std::vector<Slot*> open_;  // the entities that may still get parts
    uint32_t targetCode_ = 0;         // a failure the target has reported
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
