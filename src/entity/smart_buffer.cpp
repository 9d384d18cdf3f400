/*
 * Holds unread text as one block, borrowed or owned. Destruction frees a block only when owned_ is
 * set, so that flag changes together with data_. Consuming moves position_ alone, and Append can
 * borrow again only after Reset.
 */
#include "entity/smart_buffer.h"

#include <cstring>
#include <new>

namespace qvmime {

SmartBuffer::~SmartBuffer() { Reset(); }

void SmartBuffer::Append(const uint8_t* bytes, uint32_t n) {
    if (bytes == nullptr || n == 0) return;
    if (data_ == nullptr) {
        data_ = bytes;
        length_ = n;
        position_ = 0;
        owned_ = false;
        return;
    }
    // With 0xFFFFFFF0 bytes held, 15 more fit; 16 would wrap length_ to 0.
    if (n > UINT32_MAX - length_) throw std::bad_alloc();
    uint8_t* grown = new uint8_t[static_cast<size_t>(length_) + n];
    std::memcpy(grown, data_, length_);
    std::memcpy(grown + length_, bytes, n);
    // Freed last, because both copies may read from it.
    if (owned_) delete[] data_;
    data_ = grown;
    length_ += n;
    owned_ = true;
}

bool SmartBuffer::Advance(uint32_t n) {
    if (n > Remaining()) return false;
    position_ += n;
    return true;
}

void SmartBuffer::MakeOwned() {
    if (data_ == nullptr || owned_) return;
    uint8_t* copy = new uint8_t[length_];
    std::memcpy(copy, data_, length_);
    data_ = copy;
    owned_ = true;
}

void SmartBuffer::Reset() {
    if (owned_) delete[] data_;
    data_ = nullptr;
    length_ = 0;
    position_ = 0;
    owned_ = false;
}

}  // namespace qvmime
