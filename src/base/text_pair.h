// TextPair: two texts, each NUL-terminated or null, in one block of the
// string heap, with a few bits for its owner: a header field's name and
// value, or a parameter's. Eight bytes; nothing is allocated while both
// texts are null and no bit is set.
//
// Out of memory: Set leaves the pair as it was and returns false.
#pragma once

#include <cstdint>

namespace qvmime {

class TextPair {
public:
    // The bits an owner may keep with the texts.
    static constexpr uint8_t kOwnerBits = 0x3F;

    TextPair() = default;
    ~TextPair();
    TextPair(const TextPair&) = delete;
    TextPair& operator=(const TextPair&) = delete;

    // Replaces both texts and the owner's bits (either text may point into
    // this pair).
    bool Set(const char* first, const char* second, uint8_t bits);
    bool SetFirst(const char* text) { return Set(text, second(), bits()); }
    bool SetSecond(const char* text) { return Set(first(), text, bits()); }
    bool SetBits(uint8_t bits) { return Set(first(), second(), bits); }

    const char* first() const;
    const char* second() const;
    uint8_t bits() const;

private:
    // A byte of marks (which texts are null; the owner's bits), the first
    // text, NUL, the second text, NUL.
    char* block_ = nullptr;
};

}  // namespace qvmime
