#include "base/text_pair.h"

#include <cstring>

#include "platform/platform.h"

namespace qvmime {

namespace {

constexpr uint8_t kFirstNull = 0x40;
constexpr uint8_t kSecondNull = 0x80;

uint8_t Marks(const char* block) { return static_cast<uint8_t>(block[0]); }

}  // namespace

TextPair::~TextPair() {
    if (block_ != nullptr) platform::FreeBlock(block_);
}

bool TextPair::Set(const char* first, const char* second, uint8_t bits) {
    bits &= kOwnerBits;
    if (first == nullptr && second == nullptr && bits == 0) {
        if (block_ != nullptr) platform::FreeBlock(block_);
        block_ = nullptr;
        return true;
    }
    const size_t firstLength = first != nullptr ? std::strlen(first) : 0;
    const size_t secondLength = second != nullptr ? std::strlen(second) : 0;
    // Zeroed: both terminators are there already.
    auto* block = static_cast<char*>(platform::AllocZeroed(firstLength + secondLength + 3));
    if (block == nullptr) return false;
    uint8_t marks = bits;
    if (first == nullptr) marks |= kFirstNull;
    if (second == nullptr) marks |= kSecondNull;
    block[0] = static_cast<char>(marks);
    if (firstLength > 0) std::memcpy(block + 1, first, firstLength);
    if (secondLength > 0) std::memcpy(block + 2 + firstLength, second, secondLength);
    if (block_ != nullptr) platform::FreeBlock(block_);
    block_ = block;
    return true;
}

const char* TextPair::first() const {
    if (block_ == nullptr || (Marks(block_) & kFirstNull) != 0) return nullptr;
    return block_ + 1;
}

const char* TextPair::second() const {
    if (block_ == nullptr || (Marks(block_) & kSecondNull) != 0) return nullptr;
    return block_ + 2 + std::strlen(block_ + 1);
}

uint8_t TextPair::bits() const { return block_ != nullptr ? static_cast<uint8_t>(Marks(block_) & kOwnerBits) : 0; }

}  // namespace qvmime
