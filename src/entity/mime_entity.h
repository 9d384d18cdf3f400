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

    MIMEHeaders& headers() { return headers_; }
    MIMEBodyParts& bodyParts() { return bodyParts_; }
    TemporaryFolder& temporaryFolder() { return temporaryFolder_; }
    // The path of file content, or null; lets the exports tell a missing
    // path from one too long for a caller's 260-character buffer.
    const HeapString* contentFilePath() const { return filePath_; }
    MIMEStream* stream() const { return stream_; }
    MIMEBodyParts* parentList() const { return parentList_; }
    // Where decoded bodies go (shared by the entities of a tree); null: none.
    DecodeTarget* decodeTarget() const { return decodeTarget_.get(); }
    uint32_t decodeKind() const { return decodeKind_; }
    void SetStream(MIMEStream* stream) { stream_ = stream; }
    uint32_t refCount() const { return refCount_.load(std::memory_order_relaxed); }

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
    MIMEEntity(SharedFolder, const TemporaryFolder& folder);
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
    // Calls visit(entity, context) for this entity and every descendant. The
    // walk keeps its stack on the heap, since a tree built by a caller may be
    // deeper than the call stack allows; when that stack cannot grow, the walk
    // goes on by recursion instead, so it never throws (destructors use it).
    // Visiting an entity twice must be harmless.
    using TreeVisitor = void (*)(MIMEEntity& entity, const void* context);
    void VisitTree(TreeVisitor visit, const void* context) noexcept;
    void VisitTreeRecursively(TreeVisitor visit, const void* context) noexcept;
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

    MIMEHeaders headers_;
    uint32_t contentKind_ = kContentNone;
    uint32_t decodeKind_ = kContentNone;
    HeapString* filePath_ = nullptr;
    const uint8_t* bufferData_ = nullptr;
    uint32_t bufferLength_ = 0;
    MIMEStream* stream_ = nullptr;
    // Bytes pushed through stream_ have been written: they are held nowhere,
    // so once the stream is gone the part cannot be written again.
    bool pushedBodyWritten_ = false;
    MIMEBodyParts bodyParts_;
    MIMEBodyParts* parentList_ = nullptr;
    SmartBuffer parseBuffer_;
    MIMELibFileOutputStream* partFileSink_ = nullptr;
    MIMELibBufferOutputStream* memorySink_ = nullptr;
    // The encode of this entity into a file, a callback or a given stream,
    // kept while it waits for pushed data; the encode into memory, kept for
    // the copies out of its text (apart from memorySink_, which holds the
    // decoded body of a leaf decoded into memory); and the writer waiting
    // at this part for its pushes (not owned: it holds a reference here).
    std::unique_ptr<MessageWriter> writer_;
    std::unique_ptr<MessageWriter> bufferWriter_;
    MessageWriter* pendingWriter_ = nullptr;
    // Encodes and decodes running on this entity.
    uint32_t busy_ = 0;
    // The body being parsed: its decoding stage in front of the output the
    // decode target opened for it, and that output while the body lasts
    // (owned when the target made it for this body alone).
    StageChain bodyChain_;
    OwnedOutputStream bodyOutput_;
    std::shared_ptr<DecodeTarget> decodeTarget_;
    bool entityAnnounced_ = false;
    MIMEEntity* currentChild_ = nullptr;
    MIMELibBufferOutputStream* rawCapture_ = nullptr;
    bool contentTypePending_ = true;
    bool boundaryKnown_ = false;
    HeapString boundary_;
    // A multipart entity's first delimiter line (opening or closing) has
    // come; until then its text is kept in preamble_ (in memory up to a
    // bound, past it in a scratch file of the folder unless bodies are
    // decoded into memory), and dropped when that line comes.
    bool delimiterSeen_ = false;
    HeldText preamble_;
    // The parser has reached the body: the header block ended, the content
    // type was examined and the decode target told of the entity.
    bool bodyStarted_ = false;
    BoundaryScanner boundaryScanner_;
    TemporaryFolder temporaryFolder_;
    bool rawPartOutputRequested_ = false;
    bool writeRaw_ = false;
    // Nesting depth below the message; a multipart deeper than the limit is
    // parsed as a leaf so that crafted input cannot exhaust the stack.
    uint32_t depth_ = 0;
    // Atomic, so that references to one tree may be taken and given back
    // on several threads.
    std::atomic<uint32_t> refCount_{1};
    uint32_t customData_ = 0;
};

}  // namespace qvmime
