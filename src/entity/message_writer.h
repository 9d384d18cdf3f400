// MessageWriter: one encode of an entity tree into MIME text. It owns the
// sink of the encode (and, for a file, the buffer in front of it), walks the
// tree with an explicit stack of (multipart entity, next part) so that a
// tree of any depth costs no call stack, and stops at a part whose data the
// caller pushes: the pushes go on from the stack, with no climb back through
// the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/heap_string.h"
#include "sinks/output_stream.h"
#include "sinks/stage_chain.h"

namespace qvmime {

class BufferedOutputStream;
class MIMEEntity;

class MessageWriter {
public:
    // Writes root into output, which it does not own.
    MessageWriter(MIMEEntity* root, MIMELibOutputStream* output);
    // Writes root into sink, which it owns and closes when it goes; with
    // buffered, through a buffer of its own that gathers the small writes.
    MessageWriter(MIMEEntity* root, OwnedOutputStream sink, bool buffered);
    // Lets go of the part it waits at and of the entities on its stack;
    // flushes and closes an owned sink.
    ~MessageWriter();
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // Writes the tree up to its end (0), up to a stream-fed part
    // (MIMELIB_S_PENDING) or up to the first failure (its code). A buffered
    // writer has passed everything written on to its sink when it returns.
    [[nodiscard]] uint32_t Start();
    // Data pushed for the part the writer waits at; end completes the part
    // and the writer goes on to the next stream-fed part or to the end of
    // the message, which is one empty write with the end flag. Returns 0,
    // MIMELIB_S_PENDING or the code of the first failure. Once the buffer
    // of a file failed to pass its bytes on, every push returns that code.
    [[nodiscard]] uint32_t Push(const uint8_t* data, uint32_t length, uint32_t end);
    // Passes on what the buffer holds and closes an owned sink; 0 or the
    // code of the failed write. Nothing more is written afterwards.
    [[nodiscard]] uint32_t Close();
    // The part this writer waited at is now waited at by another writer.
    void LosePendingPart();
    // Waits no longer: later pushes go nowhere.
    void StopWaiting();

    // Between Start and its return, and during a push.
    bool running() const { return running_; }
    // The failure that ended the encode, in Start or in a push, or 0.
    uint32_t failureCode() const { return failureCode_; }
    MIMEEntity* root() const { return root_; }
    MIMELibOutputStream* sink() const { return sink_.get(); }

private:
    struct Frame {
        MIMEEntity* entity;  // a multipart entity being written
        uint32_t next;       // index of its next part
        HeapString boundary;
    };

    // The header block of entity, then its content (a leaf) or its opening
    // delimiter (a multipart, whose frame is pushed).
    uint32_t WriteEntity(MIMEEntity* entity);
    uint32_t WriteLeaf(MIMEEntity* leaf);
    uint32_t WriteFileContent(MIMEEntity* leaf);
    // base64: the stage is a Base64EncodeStream.
    uint32_t WriteBufferContent(MIMEEntity* leaf, bool base64);
    uint32_t WriteMemoryContent(MIMEEntity* leaf);
    // The parts of the frames on the stack, until the stack is empty or a
    // part is pending.
    uint32_t Run();
    // After a part of the top frame is complete: its delimiter line.
    uint32_t FinishPart();
    uint32_t WriteText(const char* text);
    uint32_t WriteDelimiter(const Frame& frame);
    // Where a buffered writer passes what it holds on, so that a failure is
    // seen at the write that would have failed without the buffer. 0 or the
    // sink's code.
    uint32_t Settle();
    void WaitAt(MIMEEntity* part);
    void PopFrame();
    void ReleaseEntity(MIMEEntity* entity);

    MIMEEntity* root_;
    OwnedOutputStream sink_;
    std::unique_ptr<BufferedOutputStream> buffer_;
    MIMELibOutputStream* output_;
    std::vector<Frame> frames_;
    StageChain content_;
    MIMEEntity* pendingPart_ = nullptr;
    uint32_t failureCode_ = 0;
    bool running_ = false;
    bool closed_ = false;
};

}  // namespace qvmime
