#include "sinks/buffer_output_stream.h"

#include <cstring>

#include "base/result_codes.h"
#include "base/short_copy.h"

namespace qvmime {

namespace {

constexpr uint64_t kTotalLimit = uint64_t{1} << 32;

}  // namespace

MIMELibBufferOutputStream::~MIMELibBufferOutputStream() { SyncLastBlock(); }

// Decoders write many small pieces (an escape, a run between two), so the
// common write only copies: the room left holds both the last block's free
// storage (writes must leave it more room than they take, as
// BinaryDataList::Append would) and the distance to the 4 GiB limit.
uint32_t MIMELibBufferOutputStream::Write(const uint8_t* data, uint32_t length, uint32_t /*end*/) {
    if (length != 0 && length < room_ && data != nullptr) {
        uint8_t* const at = cursor_;
        cursor_ += length;
        room_ -= length;
        CopyBytes(at, data, length);
        return 0;
    }
    return WriteNewBlock(data, length);
}

uint8_t* MIMELibBufferOutputStream::Room(uint32_t most, uint32_t* room) {
    if (room_ <= most) {
        // The block may have more storage than was given ahead.
        SyncLastBlock();
        ArmLastBlock();
    }
    // As for a write, what is stored leaves more room than it takes.
    if (room_ < 2 || most == 0 || room == nullptr) return nullptr;
    const auto n = static_cast<uint32_t>(room_ - 1 < most ? room_ - 1 : most);
    *room = n;
    // What a stage stores past what it commits is still wiped.
    lastBlock_->NoteStored(static_cast<uint32_t>(cursor_ + n - lastBlock_->storage()));
    return cursor_;
}

uint32_t MIMELibBufferOutputStream::WriteNewBlock(const uint8_t* data, uint32_t length) {
    if (length == 0) return 0;
    SyncLastBlock();
    // The collected size is a 32-bit count: a write that would take it to
    // 4 GiB is refused whole rather than stored with a wrapped length.
    if (written_ + heldBytes_ + length >= kTotalLimit) return codes::kNotEnoughMemory;
    if (data == nullptr) return 0;
    lastBlock_ = nullptr;  // until the list has taken the bytes
    const uint32_t blockSize = written_ + length >= kLargeOutput ? kLargeBlockSize : 0;
    if (blocks_.Append(data, length, blockSize)) written_ += length;
    ArmLastBlock();
    return 0;
}

void MIMELibBufferOutputStream::SyncLastBlock() {
    if (lastBlock_ == nullptr) return;
    const auto copied = static_cast<uint32_t>(cursor_ - (lastBlock_->storage() + lastBlock_->length()));
    // Within the block's capacity: SetLength allocates nothing.
    lastBlock_->SetLength(lastBlock_->length() + copied);
    written_ += copied;
    lastBlock_ = nullptr;
    cursor_ = nullptr;
    room_ = 0;
}

void MIMELibBufferOutputStream::ArmLastBlock() {
    // One entity tree is used by one thread at a time, and the blocks are
    // reached only through this sink: filling the last one needs no lock.
    const ObjectList::Node* last = blocks_.tail();
    auto* block = last != nullptr ? static_cast<BinaryData*>(last->element) : nullptr;
    if (block == nullptr || block->storage() == nullptr) return;
    const uint64_t blockRoom = block->capacity() - block->length();
    const uint64_t limitRoom = kTotalLimit - written_ - heldBytes_;
    lastBlock_ = block;
    cursor_ = block->storage() + block->length();
    room_ = blockRoom < limitRoom ? blockRoom : limitRoom;
    if (block->capacity() < platform::kLargeStorageSize) return;
    // A large block gets its pages a stretch ahead of the writes, each
    // stretch in one go; the writes that reach past it come here again.
    uint8_t* const end = block->storage() + block->capacity();
    if (prepared_ < cursor_ || prepared_ > end) prepared_ = cursor_;
    if (static_cast<uint64_t>(prepared_ - cursor_) <= kPrepareAhead / 2) {
        uint8_t* const next = static_cast<uint64_t>(end - prepared_) > kPrepareAhead ? prepared_ + kPrepareAhead : end;
        platform::PrepareForWrite(prepared_, static_cast<size_t>(next - prepared_));
        prepared_ = next;
    }
    const auto ahead = static_cast<uint64_t>(prepared_ - cursor_);
    if (ahead < room_) room_ = ahead;
}

uint32_t MIMELibBufferOutputStream::GetTotalSize() {
    SyncLastBlock();
    ArmLastBlock();
    return blocks_.GetTotalSize() + static_cast<uint32_t>(heldBytes_);
}

bool MIMELibBufferOutputStream::Hold(std::unique_ptr<HeldBody>& body) {
    if (!holdsBodies_ || body == nullptr) return false;
    SyncLastBlock();
    const uint64_t size = body->size();
    if (written_ + heldBytes_ + size >= kTotalLimit) return false;
    held_.push_back(HeldPiece{written_, nullptr});
    held_.back().body = std::move(body);
    heldBytes_ += size;
    ArmLastBlock();
    return true;
}

BinaryDataList& MIMELibBufferOutputStream::blocks() {
    SyncLastBlock();
    return blocks_;
}

uint32_t MIMELibBufferOutputStream::CopyOut(uint8_t* buffer, uint32_t* length) {
    if (length == nullptr) return 0;
    const uint32_t total = GetTotalSize();
    if (buffer == nullptr) {
        *length = total;
        return 0;
    }
    const uint32_t n = total < *length ? total : *length;
    *length = total;
    platform::PrepareForWrite(buffer, n);
    if (held_.empty()) {
        blocks_.CopyTo(buffer, n);
        return n;
    }
    // The written bytes up to each held body, then the body made in place.
    platform::LockHolder hold(blocks_.lock());
    const ObjectList::Node* node = blocks_.head();
    uint32_t inBlock = 0;   // bytes of the node's block already copied
    uint64_t copied = 0;    // written bytes copied so far
    uint8_t* out = buffer;
    uint32_t left = n;
    auto copyWritten = [&](uint64_t upTo) {
        while (copied < upTo && left > 0 && node != nullptr) {
            const auto* block = static_cast<const BinaryData*>(node->element);
            const uint32_t available = block->length() - inBlock;
            if (available == 0) {
                node = node->next;
                inBlock = 0;
                continue;
            }
            uint64_t take = upTo - copied;
            if (take > available) take = available;
            if (take > left) take = left;
            std::memcpy(out, block->storage() + inBlock, static_cast<size_t>(take));
            out += take;
            left -= static_cast<uint32_t>(take);
            inBlock += static_cast<uint32_t>(take);
            copied += take;
        }
    };
    for (const HeldPiece& piece : held_) {
        copyWritten(piece.after);
        if (left == 0) break;
        const uint32_t size = piece.body->size();
        piece.body->MakeFront(out, left);
        const uint32_t made = size < left ? size : left;
        out += made;
        left -= made;
    }
    copyWritten(UINT64_MAX);
    return n;
}

}  // namespace qvmime
