/*
 * Packs two texts and a few owner bits into one run of bytes, held in the pair itself or in a heap
 * block whose address the pair stores. Set builds a new run apart and then swaps it in; the
 * readers locate the run through layout() and read its marks before touching a text.
 */
#include "base/text_pair.h"

#include <cstring>

#include "platform/platform.h"

namespace qvmime {

namespace {

// Null and empty texts both leave a lone NUL in the layout; these marks tell them apart.
constexpr uint8_t kFirstNull = 0x40;
constexpr uint8_t kSecondNull = 0x80;

uint8_t Marks(const char* layout) { return static_cast<uint8_t>(layout[0]); }

}  // namespace

TextPair::~TextPair() { Release(); }

void TextPair::Release() {
    if (!IsHere()) {
        char* block = nullptr;
        std::memcpy(&block, bytes_, sizeof block);
        if (block != nullptr) platform::FreeBlock(block);
    }
    // A later Release, as from the destructor, then finds a null address and frees nothing.
    std::memset(bytes_, 0, sizeof bytes_);
}

const char* TextPair::layout() const {
    if (IsHere()) return bytes_;
    const char* block = nullptr;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
}

bool TextPair::Set(const char* first, const char* second, uint8_t bits) {
    bits &= kOwnerBits;
    if (first == nullptr && second == nullptr && bits == 0) {
        Release();
        return true;
    }
    const size_t firstLength = first != nullptr ? std::strlen(first) : 0;
    const size_t secondLength = second != nullptr ? std::strlen(second) : 0;
    // The marks byte and two NULs: texts of 2 and 3 bytes make 8 and fit here, one byte more needs
    // a block.
    const size_t size = firstLength + secondLength + 3;
    uint8_t marks = bits;
    if (first == nullptr) marks |= kFirstNull;
    if (second == nullptr) marks |= kSecondNull;
    // The new layout is made apart first: the texts may lie in the old one.
    char here[sizeof bytes_] = {};
    char* block = here;
    if (size <= sizeof bytes_) {
        marks |= kHere;
    } else {
        // Zeroed: both terminators are there already.
        block = static_cast<char*>(platform::AllocZeroed(size));
        if (block == nullptr) return false;
    }
    block[0] = static_cast<char>(marks);
    if (firstLength > 0) std::memcpy(block + 1, first, firstLength);
    if (secondLength > 0) std::memcpy(block + 2 + firstLength, second, secondLength);
    // Only after both copies, since SetFirst and SetSecond pass in a text of the old layout.
    Release();
    if (block == here) {
        std::memcpy(bytes_, here, sizeof bytes_);
    } else {
        std::memcpy(bytes_, &block, sizeof block);
    }
    return true;
}

const char* TextPair::first() const {
    const char* start = layout();
    if (start == nullptr || (Marks(start) & kFirstNull) != 0) return nullptr;
    return start + 1;
}

const char* TextPair::second() const {
    const char* start = layout();
    if (start == nullptr || (Marks(start) & kSecondNull) != 0) return nullptr;
    // A null first text counts as length 0, so the second then starts at offset 2; after "ab" it
    // starts at 4.
    return start + 2 + std::strlen(start + 1);
}

uint8_t TextPair::bits() const {
    const char* start = layout();
    return start != nullptr ? static_cast<uint8_t>(Marks(start) & kOwnerBits) : 0;
}

}  // namespace qvmime
