// MIMEEntity: one MIME entity, a whole message or one body part. It holds
// its header block, its content (a file, a caller's buffer, a push stream or
// a list of child entities), the state of the incremental parser that fills
// it, the state of the writer that turns it back into text, and where
// decoded bodies go. Reference counted; an entity handle is its address.
//
// The operations live in several files of this folder, one concern each:
//   mime_entity.cpp      construction, reference counting, headers, content queries
//   part_contents.cpp    add operations, ConvertToMultipart, DecodeFromFile/Buffer
//   decode_targets.cpp   DecodeToFile/Buffer/Stream and the library's decode callbacks
//   message_parser.cpp   ParseData and the boundary scanner
//   encode_operations.cpp Write, WritePartData, Encode* (the writer itself is
//                        MessageWriter, one per encode)
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/binary_data.h"
#include "entity/boundary_scanner.h"
#include "entity/decode_target.h"
#include "entity/decoded_memory_body.h"
#include "entity/mime_body_parts.h"
#include "entity/smart_buffer.h"
#include "base/heap_string.h"
#include "headers/mime_headers.h"
#include "sinks/buffer_output_stream.h"
#include "sinks/file_output_stream.h"
#include "sinks/stage_chain.h"
#include "sinks/stream_output_stream.h"
#include "tempfiles/held_text.h"
#include "tempfiles/temporary_folder.h"

namespace qvmime {

class MIMEStream;
class MIMEField;
class MessageWriter;

enum ContentKind : uint32_t {
    kContentNone = 0,
    kContentFile = 1,
    kContentBuffer = 2,
    kContentStream = 3,
    kContentMultipart = 4,
};

class MIMEEntity {
public:
    // A new, empty entity with its own temporary folder; count 1.
    MIMEEntity();
    // An entity derived from another: the parser's children, the part that
    // takes over content in ConvertToMultipart, the copies of CopyFrom. It
    // takes the source's content source (not its stream: ConvertToMultipart
    // moves that), decode target and raw-output setting, and uses the
    // source's temporary folder without owning it, so no part can delete a
    // folder its message still uses. It takes no header fields and no parts.
    explicit MIMEEntity(const MIMEEntity& source);
    MIMEEntity& operator=(const MIMEEntity&) = delete;

    virtual uint32_t AddRef();
    virtual uint32_t Release();
    virtual uint32_t SetParentList(MIMEBodyParts* list);
    virtual uint32_t GetContentKind() const { return contentKind_; }
    virtual bool IsMultipart() const { return contentKind_ == kContentMultipart; }
    virtual uint32_t GetPartCount();
    virtual bool GetContentToBuffer(uint8_t* buffer, uint32_t* length);
    // Copies the content file's path into a 260-character buffer; false when
    // there is none or it does not fit (nothing written past the buffer).
    virtual bool GetContentFileName(char* buffer);
    virtual MIMEEntity* GetPart(uint32_t index);
    virtual bool AddPart(MIMEEntity* part);
    virtual bool AddPartFromStream(MIMEStream* stream);
    virtual bool AddPartFromBuffer(const uint8_t* data, uint32_t length);
    virtual bool AddPartFromFile(const char* path);
    virtual uint32_t GetHeaderCount();
    virtual MIMEField* GetFieldAt(uint32_t index);
    virtual MIMEField* FindField(const char* name);
    virtual bool GetHeaderAt(uint32_t index, HeapString& name, HeapString& value);
    virtual bool GetHeader(const char* name, HeapString& value);
    virtual bool SetHeader(const char* name, const char* value);
    virtual uint32_t GetCustomData() const { return customData_; }
    virtual void SetCustomData(uint32_t value) { customData_ = value; }
    [[nodiscard]] virtual uint32_t EncodeToFile(const char* path);
    [[nodiscard]] virtual uint32_t EncodeToBuffer(uint8_t* buffer, uint32_t* length);
    [[nodiscard]] virtual uint32_t EncodeToStream(WriteCallback write, void* context);
    [[nodiscard]] virtual uint32_t DecodeToFile(const char* folder);
    [[nodiscard]] virtual uint32_t DecodeToBuffer();
    [[nodiscard]] virtual uint32_t DecodeToStream(const DecodeCallbacks& callbacks);
    [[nodiscard]] virtual uint32_t DecodeFromFile(const char* path);
    [[nodiscard]] virtual uint32_t DecodeFromBuffer(const uint8_t* data, uint32_t length);
    virtual bool GetContentType(HeapString& type, HeapString& subtype);
    virtual void SetRawPartOutput() { rawPartOutputRequested_ = true; }
    virtual void StartRawCapture();
    virtual bool GetRawCapture(uint8_t* buffer, uint32_t* length);
    // Data pushed for this stream-fed part: to the writer waiting here, if
    // any (nothing waiting: 0, the bytes go nowhere). A push from inside that
    // writer's own output is refused with kBusy.
    [[nodiscard]] virtual uint32_t WritePartData(const uint8_t* data, uint32_t length, uint32_t end);
    // Writes this entity and its parts into stream (not owned), like the
    // encode operations: 0, MIMELIB_S_PENDING at a stream-fed part (the
    // pushes go on from there) or the first failure's code.
    [[nodiscard]] virtual uint32_t Write(MIMELibOutputStream* stream);
    [[nodiscard]] virtual uint32_t ParseData(const uint8_t* data, uint32_t length, uint32_t end);
    // Message text pushed through a decode stream: ParseData, refused with
    // kBusy while this tree is being encoded or decoded.
    [[nodiscard]] uint32_t PushMessageData(const uint8_t* data, uint32_t length, uint32_t end);

    // Whether an encode or a decode runs on this entity or on a tree it is
    // part of (a callback of that operation is calling in): a second one is
    // refused with kBusy.
    bool InUse() const;

    bool ConvertToMultipart();

    // Whether part is this entity or one of its descendants (AddPart refuses
    // to make a cycle).
    bool Contains(const MIMEEntity* part);

    // The header fields (a list without any holds nothing).
    MIMEHeaders& headers() { return headers_; }
    MIMEBodyParts& bodyParts() { return bodyParts_; }
    // The folder of decoded part files, made on first need (no file-system
    // work until a file is asked for; see TemporaryFolder).
    TemporaryFolder& temporaryFolder();
    // The path of file content, or null; lets the exports tell a missing
    // path from one too long for a caller's 260-character buffer.
    const HeapString* contentFilePath() const { return extras_ != nullptr ? extras_->filePath : nullptr; }
    MIMEStream* stream() const { return extras_ != nullptr ? extras_->stream : nullptr; }
    MIMEBodyParts* parentList() const { return parentList_; }
    // Where decoded bodies go (shared by the entities of a tree); null: none.
    DecodeTarget* decodeTarget() const { return decodeTarget_.get(); }
    uint32_t decodeKind() const { return decodeKind_; }
    void SetStream(MIMEStream* stream);
    uint32_t refCount() const { return refCount_.load(std::memory_order_relaxed); }

    // Kept by the lists of parts: whether any list holds this entity, so
    // that appending one held by none needs no search.
    bool InAnyList() const { return links_.listCount != 0; }
    void JoinList() { ++links_.listCount; }
    void LeaveList() { --links_.listCount; }

protected:
    virtual ~MIMEEntity();  // reached by Release at 0

private:
    friend class MIMEEntityAccess;  // tests

    // Parser helpers (message_parser.cpp).
    uint32_t ParseBody(uint32_t& consumed);
    // Once per entity, when its body begins: the content type decides
    // between multipart and leaf, and the decode target hears of the entity.
    uint32_t StartBody();
    uint32_t StartLeafBody();
    // The leaf's output from the decode target, with its decoding stage.
    uint32_t OpenLeafOutput();
    // One boundary-scanner step over data; bytes for the part go to target
    // (null: discarded). Returns the code of the target; step says how far
    // it got and whether a whole delimiter line was read.
    uint32_t ScanBoundary(const uint8_t* data, uint32_t length, MIMEEntity* target,
                          BoundaryScanner::Step& step);
    uint32_t FeedParts(const uint8_t* data, uint32_t length, uint32_t& consumed);
    uint32_t EndParse();
    uint32_t EndAsLeaf();
    uint32_t CreateChild();

    // An empty entity without a decode target that uses folder without
    // owning it: the parts that add operations append. Their folder is used
    // only once a decode target is chosen for them, which sets a folder of
    // its own, so making one costs no folder work.
    struct SharedFolder {};
    MIMEEntity(SharedFolder, const MIMEEntity& owner);
    // A part the parser reads: derived from its parent like a copy, but it
    // shares the parent's folder only when its bodies go to files, the one
    // use the parser makes of it. A part read into memory thus makes no
    // folder of any kind.
    struct ParsedPart {};
    MIMEEntity(ParsedPart, const MIMEEntity& parent);
    // Converts to multipart when needed and appends a new empty part.
    MIMEEntity* AppendEmptyPart();

    friend class MessageWriter;
    friend class FileTarget;
    friend class MemoryTarget;
    friend class CallbackTarget;
    // Marks the entity busy for the life of the scope.
    class BusyScope {
    public:
        explicit BusyScope(MIMEEntity& entity) : entity_(entity) { ++entity_.busy_; }
        ~BusyScope() { --entity_.busy_; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        MIMEEntity& entity_;
    };
    // Runs writer as this entity's encode, in place of an unfinished one;
    // the writer stays while it waits for pushed data.
    uint32_t RunWriter(std::unique_ptr<MessageWriter> writer);
    // Stops every encode of this entity (file, stream and memory alike)
    // from waiting for pushed data; the memory encode keeps its text.
    void StopWriters() noexcept;
    // Deletes an entity whose count reached 0. The entities its release
    // lets go of in turn are deleted one after another by the first call on
    // the thread, not inside it, so that releasing a tree of any depth costs
    // no call stack and linear time.
    static void Destroy(MIMEEntity* entity) noexcept;
    // Calls visit(entity, context) for this entity and every descendant, in
    // the order they are written. A tree built by a caller may be deeper than
    // the call stack allows, and destructors use the walk, so it neither
    // recurses nor allocates: it goes back up through the parent links,
    // which it sets on the way down, and on from the index each entity keeps
    // of the part it went down to. An entity held by two lists of the tree
    // is visited twice, which must be harmless.
    using TreeVisitor = void (*)(MIMEEntity& entity, const void* context);
    void VisitTree(TreeVisitor visit, const void* context) noexcept;
    // Closes the part files still open in this tree (a decode that failed
    // halfway leaves them open) and drops the text held before a first
    // delimiter, with its scratch file, so that the folder they lie in can
    // go: an open file is not deleted on Windows. Never throws.
    void ClosePartFiles() noexcept;
    // The generated boundary "--=_NextPart_QV_" HHMMSSmmm "." number.
    static HeapString MakeBoundary();

    // Closes and destroys a sink the entity owns, and forgets it.
    template <typename Sink>
    static void DestroySink(Sink*& sink) {
        if (sink == nullptr) return;
        sink->Close();
        delete sink;
        sink = nullptr;
    }

    // Pieces in which files are read, for the writer and DecodeFromFile.
    static constexpr uint32_t kFileReadPieceSize = 4096;
    // How much DecodeFromFile reads at a time, handed on in pieces of the above.
    static constexpr uint32_t kFileReadAheadSize = 16 * kFileReadPieceSize;

    // What only some entities need, made on first need: content given by
    // a caller (a file, a buffer, a stream), a decoded body file, the
    // encodes kept while they wait or for their copies out, a raw capture
    // and the temporary folder. A part read into memory has none.
    struct Extras {
        Extras() = default;
        ~Extras();
        Extras(const Extras&) = delete;
        Extras& operator=(const Extras&) = delete;

        HeapString* filePath = nullptr;
        const uint8_t* bufferData = nullptr;
        uint32_t bufferLength = 0;
        MIMEStream* stream = nullptr;
        MIMELibFileOutputStream* partFileSink = nullptr;
        // The encode of this entity into a file, a callback or a given
        // stream, kept while it waits for pushed data; the encode into
        // memory, kept for the copies out of its text; and the writer
        // waiting at this part for its pushes (not owned: it holds a
        // reference here).
        std::unique_ptr<MessageWriter> writer;
        std::unique_ptr<MessageWriter> bufferWriter;
        MessageWriter* pendingWriter = nullptr;
        MIMELibBufferOutputStream* rawCapture = nullptr;
        std::unique_ptr<TemporaryFolder> folder;
    };
    Extras& extras();
    // Read-only views of the extras; null or empty when there are none.
    HeapString* filePath() const { return extras_ != nullptr ? extras_->filePath : nullptr; }
    const uint8_t* bufferData() const { return extras_ != nullptr ? extras_->bufferData : nullptr; }
    uint32_t bufferLength() const { return extras_ != nullptr ? extras_->bufferLength : 0; }
    MessageWriter* pendingWriter() const { return extras_ != nullptr ? extras_->pendingWriter : nullptr; }
    MIMELibBufferOutputStream* rawCapture() const { return extras_ != nullptr ? extras_->rawCapture : nullptr; }
    // Uses source's folder without owning it (see TemporaryFolder::Share).
    void ShareFolder(const MIMEEntity& source);

    // The state of the parser while it reads this entity's text, made on
    // the first piece; a part's goes when its parent has ended it.
    struct ParseState {
        SmartBuffer buffer;
        // The body being parsed: its decoding stage in front of the output
        // the decode target opened for it, and that output while the body
        // lasts (owned when the target made it for this body alone).
        StageChain bodyChain;
        OwnedOutputStream bodyOutput;
        MIMEEntity* currentChild = nullptr;
        HeapString boundary;
        // Text before a multipart entity's first delimiter line: in memory
        // up to a bound, past it in a scratch file when the decode target
        // gives a folder for one.
        HeldText preamble;
        BoundaryScanner boundaryScanner;
        // Where the reading of the header block stands.
        MIMEHeaders::Reading headerReading;
    };
    ParseState& parseState();
    // A part's parse is over for good: its parser state goes.
    void DropParseState() noexcept { parse_.reset(); }
    // Writes the header fields, if any, like MIMEHeaders::Write.
    [[nodiscard]] uint32_t WriteHeaders(MIMELibOutputStream* stream) {
        return headers_.Write(stream);
    }

    // Atomic, so that references to one tree may be taken and given back
    // on several threads.
    std::atomic<uint32_t> refCount_{1};
    uint32_t customData_ = 0;
    // What a live entity keeps for tree walks and lists, and in the same
    // room, once the count reached 0, the link of the destroy queue: a dead
    // entity is in no list (each list holds a reference) and on no walk (a
    // walk goes down through lists from a live entity or from the one being
    // deleted), and Destroy clears the link before it deletes.
    struct TreeLinks {
        // The index of the part a tree walk last went down to, where it
        // goes on when it comes back up.
        uint32_t walkIndex = 0;
        // The lists of parts that hold this entity.
        uint32_t listCount = 0;
    };
    union {
        TreeLinks links_{};
        // Once the count reached 0: the next entity waiting to be deleted.
        MIMEEntity* nextToDestroy_;
    };
    // Encodes and decodes running on this entity.
    uint32_t busy_ = 0;
    uint8_t contentKind_ : 3 = kContentNone;
    uint8_t decodeKind_ : 3 = kContentNone;
    // Bytes pushed through the stream have been written: they are held
    // nowhere, so once the stream is gone the part cannot be written again.
    bool pushedBodyWritten_ : 1 = false;
    bool entityAnnounced_ : 1 = false;
    bool contentTypePending_ : 1 = true;
    bool boundaryKnown_ : 1 = false;
    // A multipart entity's first delimiter line (opening or closing) has
    // come; until then its text is kept in the preamble.
    bool delimiterSeen_ : 1 = false;
    // The parser has reached the body: the header block ended, the content
    // type was examined and the decode target told of the entity.
    bool bodyStarted_ : 1 = false;
    // The header block has been read to its empty line.
    bool headerBlockRead_ : 1 = false;
    bool rawPartOutputRequested_ : 1 = false;
    bool writeRaw_ : 1 = false;
    // A body was decoded into memory: memoryBody_ holds it (nothing when
    // it is empty).
    bool bodyInMemory_ : 1 = false;
    // Nesting depth below the message, counted up to kDepthCeiling and no
    // further; a multipart deeper than the parser's limit (far below the
    // ceiling) is parsed as a leaf so that crafted input cannot exhaust
    // the stack.
    static constexpr uint8_t kDepthCeiling = 255;
    uint8_t depth_ = 0;
    MIMEHeaders headers_;
    MIMEBodyParts bodyParts_;
    MIMEBodyParts* parentList_ = nullptr;
    DecodeTargetRef decodeTarget_;
    DecodedMemoryBody memoryBody_;
    std::unique_ptr<ParseState> parse_;
    std::unique_ptr<Extras> extras_;
};

}  // namespace qvmime
