// OwnedList: an ordered list of objects it owns, held in one word, for the
// lists that are usually short and of which a message may hold millions (the
// header fields of a part, the parameters of a field). An empty list holds
// nothing, a list of one object holds just its address, and a longer one a
// block with the count, the room and the addresses, whose room doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace qvmime {

template <typename T>
class OwnedList {
public:
    OwnedList() = default;
    ~OwnedList() {
        const uint32_t total = count();
        for (uint32_t i = 0; i < total; ++i) delete GetAt(i);
        if (IsBlock()) ::operator delete(block());
    }
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    uint32_t count() const {
        if (IsBlock()) return block()->count;
        return bits_ != 0 ? 1 : 0;
    }
    // The object at a zero-based index, or null.
    T* GetAt(uint32_t index) const {
        if (IsBlock()) return index < block()->count ? block()->items()[index] : nullptr;
        return index == 0 ? reinterpret_cast<T*>(bits_) : nullptr;
    }
    // Appends item (not null), which the list then owns. Out of memory:
    // throws std::bad_alloc and changes nothing; the item stays the caller's.
    void Append(T* item) {
        if (bits_ == 0) {
            bits_ = reinterpret_cast<uintptr_t>(item);
            return;
        }
        const uint32_t total = count();
        if (!IsBlock() || total == block()->capacity) {
            if (total > UINT32_MAX / 2) throw std::bad_alloc();
            Block* grown = Block::Make(total * 2);
            for (uint32_t i = 0; i < total; ++i) grown->items()[i] = GetAt(i);
            grown->count = total;
            if (IsBlock()) ::operator delete(block());
            bits_ = reinterpret_cast<uintptr_t>(grown) | kBlockBit;
        }
        Block* items = block();
        items->items()[items->count++] = item;
    }

private:
    // The count and the room, followed by room addresses.
    struct Block {
        uint32_t count;
        uint32_t capacity;
        T** items() { return reinterpret_cast<T**>(this + 1); }
        static Block* Make(uint32_t capacity) {
            void* memory = ::operator new(sizeof(Block) + size_t{capacity} * sizeof(T*));
            return new (memory) Block{0, capacity};
        }
    };
    static_assert(alignof(T) >= 2 && alignof(Block) >= 2, "the low bit of an address tells a block");
    static constexpr uintptr_t kBlockBit = 1;

    bool IsBlock() const { return (bits_ & kBlockBit) != 0; }
    Block* block() const { return reinterpret_cast<Block*>(bits_ & ~kBlockBit); }

    // Null, the address of the one object, or that of the block with
    // kBlockBit set.
    uintptr_t bits_ = 0;
};

}  // namespace qvmime
