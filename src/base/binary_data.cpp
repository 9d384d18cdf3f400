#include "base/binary_data.h"

#include <cstring>
#include <new>

namespace qvmime {

void WipeBytes(uint8_t* bytes, uint32_t n) {
    if (bytes == nullptr || n == 0) return;
    std::memset(bytes, 0, n);
    // The barrier keeps the compiler from dropping the stores as dead.
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

namespace {

bool IsLarge(uint32_t capacity) { return capacity >= platform::kLargeStorageSize; }

uint8_t* NewStorage(uint32_t capacity) {
    if (!IsLarge(capacity)) return new uint8_t[capacity];
    void* storage = platform::AllocateLargeStorage(capacity);
    if (storage == nullptr) throw std::bad_alloc();
    return static_cast<uint8_t*>(storage);
}

// Wipes the dirty bytes of storage and gives it back.
void Discard(uint8_t* bytes, uint32_t capacity, uint32_t dirty) {
    if (bytes == nullptr) return;
    WipeBytes(bytes, dirty);
    if (IsLarge(capacity)) {
        platform::ReleaseLargeStorage(bytes, capacity);
    } else {
        delete[] bytes;
    }
}

}  // namespace

BinaryData::BinaryData(const void* bytes, uint32_t n) {
    if (bytes != nullptr && n > 0 && SetLength(n)) std::memcpy(storage_, bytes, n);
}

BinaryData::BinaryData(const BinaryData& other) {
    if (other.storage_ == nullptr) return;
    storage_ = NewStorage(other.capacity_);
    written_ = other.DirtyBytes();
    std::memcpy(storage_, other.storage_, written_);
    capacity_ = other.capacity_;
    length_ = other.length_;
}

BinaryData::~BinaryData() { Discard(storage_, capacity_, DirtyBytes()); }

uint32_t BinaryData::DirtyBytes() const {
    if (!IsLarge(capacity_)) return capacity_;
    return written_ < capacity_ ? written_ : capacity_;
}

// New storage of newCapacity bytes holding the first keep bytes of the old
// (of large storage, no more than may have been written). Allocates before
// it changes anything, so std::bad_alloc leaves the block as it was.
void BinaryData::Replace(uint32_t newCapacity, uint32_t keep) {
    auto* fresh = NewStorage(newCapacity);
    const uint32_t dirty = DirtyBytes();
    if (keep > dirty) keep = dirty;
    if (keep > 0) std::memcpy(fresh, storage_, keep);
    Discard(storage_, capacity_, dirty);
    storage_ = fresh;
    capacity_ = newCapacity;
    written_ = keep;
}

bool BinaryData::SetLength(uint32_t n) {
    if (n >= kSizeLimit) return false;
    if (n == 0) {
        WipeBytes(storage_, DirtyBytes());
        written_ = 0;
        length_ = 0;
        return true;
    }
    if (n > capacity_) Replace(n + kSlack, capacity_);
    length_ = n;
    MarkWritten(n);
    return true;
}

bool BinaryData::Reserve(uint32_t n) {
    if (n >= kSizeLimit) return false;
    if (n == 0) {
        Discard(storage_, capacity_, DirtyBytes());
        storage_ = nullptr;
        capacity_ = 0;
        length_ = 0;
        written_ = 0;
        return true;
    }
    if (n + kSlack == capacity_) return true;
    Replace(n + kSlack, n < capacity_ ? n : capacity_);
    if (length_ > n) length_ = n;  // never more content than storage
    return true;
}

// A total that would reach the size limit is refused and the content kept:
// emptying the block would lose what it held for nothing.
bool BinaryData::Append(const void* bytes, uint32_t n) {
    if (bytes == nullptr || n == 0) return false;
    const uint64_t total = static_cast<uint64_t>(length_) + n;
    if (total >= kSizeLimit) return false;
    const uint32_t old = length_;
    if (!SetLength(static_cast<uint32_t>(total))) return false;
    std::memcpy(storage_ + old, bytes, n);
    return true;
}

BinaryData& BinaryData::AppendByte(uint8_t b) {
    if (SetLength(length_ + 1)) storage_[length_ - 1] = b;
    return *this;
}

BinaryData& BinaryData::AssignByte(uint8_t b) {
    Reserve(0);
    SetLength(1);
    storage_[0] = b;
    return *this;
}

bool BinaryData::TakeFrom(BinaryData& source) {
    if (&source == this) return true;
    Reserve(0);
    storage_ = source.storage_;
    capacity_ = source.capacity_;
    length_ = source.length_;
    written_ = source.written_;
    source.storage_ = nullptr;
    source.capacity_ = 0;
    source.length_ = 0;
    source.written_ = 0;
    return true;
}

bool BinaryData::Equals(const BinaryData& other) const {
    if (length_ != other.length_) return false;
    if (length_ == 0) return true;
    if (storage_ == nullptr || other.storage_ == nullptr) return false;
    return std::memcmp(storage_, other.storage_, length_) == 0;
}

const char* BinaryData::AsString() {
    if (storage_ == nullptr) return nullptr;
    if (length_ + 1u > capacity_) Replace(length_ + 1 + kSlack, length_);
    storage_[length_] = 0;
    MarkWritten(length_ + 1);
    return reinterpret_cast<const char*>(storage_);
}

const WideChar* BinaryData::AsWideString() {
    if (storage_ == nullptr) return nullptr;
    if (length_ + 2u > capacity_) Replace(length_ + 2 + kSlack, length_);
    storage_[length_] = 0;
    storage_[length_ + 1] = 0;
    MarkWritten(length_ + 2);
    return reinterpret_cast<const WideChar*>(storage_);
}

}  // namespace qvmime
