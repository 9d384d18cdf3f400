// DecodeTarget: where the parser sends the bodies it decodes, one object
// shared by the entities of a tree. The parser asks it about each entity and
// for each leaf's output, and the target says what that output accepts; the
// parser knows nothing else of it. Three kinds: files in the entity's
// folder, memory, and a caller's callbacks.
#pragma once

#include <cstdint>
#include <memory>

#include "sinks/output_stream.h"
#include "sinks/stream_output_stream.h"
#include "tempfiles/temporary_folder.h"

namespace qvmime {

class MIMEEntity;

// Decode-target callbacks (the same forms as the public header's; the
// write callback is the sinks' WriteCallback).
using EntityCallback = uint32_t (*)(void* context, void* entity);
using OpenPartCallback = uint32_t (*)(void* context, void* entity, void** partContext);

// The caller's decode callbacks as the entity keeps them.
struct DecodeCallbacks {
    EntityCallback onEntity = nullptr;
    OpenPartCallback onOpenPart = nullptr;
    WriteCallback onWrite = nullptr;
    void* context = nullptr;
};

// The output of one leaf's body.
struct BodyOutput {
    // Where the body goes; null: it reaches nothing.
    MIMELibOutputStream* stream = nullptr;
    // The stream when the part owns it (it goes at the body's end); empty
    // when the stream belongs to the part's content and is only closed then.
    OwnedOutputStream owned;
    // The output takes any cut of the body alike, so that a decoding stage
    // may gather its writes into larger ones.
    bool takesAnyCut = false;
};

class DecodeTarget {
public:
    virtual ~DecodeTarget() = default;
    // Told of every entity before its body; false refuses it.
    [[nodiscard]] virtual bool Accept(MIMEEntity& entity) = 0;
    // The output of part's body into out: 0, or the code of a refusal
    // (MIMELIB_E_CALLBACK_REFUSED, or what made it impossible).
    [[nodiscard]] virtual uint32_t Open(MIMEEntity& part, BodyOutput& out) = 0;
    // Where a long text that entity keeps for later (the text before a
    // multipart's first delimiter, a body if none comes) goes on in a
    // scratch file; null: it is kept in memory.
    virtual TemporaryFolder* ScratchFolder(MIMEEntity& entity) = 0;
};

// Each body into a new file of the part's temporary folder, which becomes
// the part's content file; scratch files go there too.
class FileTarget : public DecodeTarget {
public:
    bool Accept(MIMEEntity& entity) override;
    uint32_t Open(MIMEEntity& part, BodyOutput& out) override;
    TemporaryFolder* ScratchFolder(MIMEEntity& entity) override;
};

// Each body into a memory sink that becomes the part's content. Bodies are
// held in memory anyway: so is a text kept for later.
class MemoryTarget : public DecodeTarget {
public:
    bool Accept(MIMEEntity& entity) override;
    uint32_t Open(MIMEEntity& part, BodyOutput& out) override;
    TemporaryFolder* ScratchFolder(MIMEEntity&) override { return nullptr; }
};

// Each entity and body to a caller's callbacks, in the pieces the parser
// makes. Scratch files go into a folder of the target's own under the
// temporary directory, made on first need and deleted with the target
// (when the last entity of the tree has gone).
class CallbackTarget : public DecodeTarget {
public:
    explicit CallbackTarget(const DecodeCallbacks& callbacks) : callbacks_(callbacks) {}
    bool Accept(MIMEEntity& entity) override;
    uint32_t Open(MIMEEntity& part, BodyOutput& out) override;
    TemporaryFolder* ScratchFolder(MIMEEntity& entity) override;
    const DecodeCallbacks& callbacks() const { return callbacks_; }

private:
    DecodeCallbacks callbacks_;
    std::unique_ptr<TemporaryFolder> scratchFolder_;
};

}  // namespace qvmime
