// TextPair: two texts, each NUL-terminated or null, with a few bits for its
// owner: a header field's name and value, or a parameter's. Eight bytes.
// Texts of five bytes together or less (a name "a" and a value "b") are
// kept in those eight bytes themselves; longer ones in one block of the
// string heap. The texts stay where they are while the pair lives
// unchanged, and a pair is never moved.
//
// Out of memory: Set leaves the pair as it was and returns false.
#pragma once

#include <bit>
#include <cstdint>

namespace qvmime {

class TextPair {
public:
    // The bits an owner may keep with the texts.
    static constexpr uint8_t kOwnerBits = 0x3E;

    TextPair() = default;
    ~TextPair();
    TextPair(const TextPair&) = delete;
    TextPair& operator=(const TextPair&) = delete;

    // Replaces both texts and the owner's bits (either text may point into
    // this pair).
    bool Set(const char* first, const char* second, uint8_t bits);
    bool SetFirst(const char* text) { return Set(text, second(), bits()); }
    bool SetSecond(const char* text) { return Set(first(), text, bits()); }

    const char* first() const;
    const char* second() const;
    uint8_t bits() const;

private:
    // The texts are laid out as a byte of marks (which texts are null, the
    // owner's bits, and bit 0 set when they are kept here), the first text,
    // NUL, the second text, NUL: here, or in a block whose address the
    // eight bytes hold (bit 0 clear: blocks are aligned). All zero: both
    // null, no bits.
    static_assert(std::endian::native == std::endian::little, "the low byte of the address comes first");
    static constexpr uint8_t kHere = 0x01;
    bool IsHere() const { return (static_cast<uint8_t>(bytes_[0]) & kHere) != 0; }
    // Where the layout starts: here, or the block; null for none.
    const char* layout() const;
    void Release();

    alignas(8) char bytes_[8] = {};
};

}  // namespace qvmime
