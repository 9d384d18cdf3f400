#include "platform/live_objects.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace qvmime::platform {

namespace {

// An open-addressing set of addresses: eight bytes a slot, between three
// eighths and three quarters of the slots used, so that a message of
// millions of parts pays eleven to twenty-two bytes a part here.
//
// The home slot of an address is the hash of its page plus its place within
// the page, in eight-byte steps: objects near each other in memory sit near
// each other in the table, in the same order, so that releasing a tree whose
// entities were made one after another walks the table forwards through the
// same few pages instead of missing the caches once an object. Pages are
// spread by Fibonacci hashing (the high bits of the product), which keeps
// consecutive pages far apart, so dense runs of small objects do not make
// long probes. Removal shifts the entries behind back (no tombstones), so
// long runs of registrations and removals never lengthen the probes.
class AddressSet {
public:
    // Out of memory: throws std::bad_alloc and changes nothing.
    void Insert(uintptr_t address) {
        if ((used_ + 1) * 4 > capacity_ * 3) Grow();
        const size_t at = Find(address);
        if (slots_[at] == address) return;
        slots_[at] = address;
        ++used_;
    }

    void Erase(uintptr_t address) {
        if (capacity_ == 0) return;
        size_t hole = Find(address);
        if (slots_[hole] != address) return;
        // Each entry of the run behind the hole moves into it when the hole
        // lies on its probe (between its home slot and where it sits).
        const size_t mask = capacity_ - 1;
        for (size_t at = (hole + 1) & mask; slots_[at] != kEmpty; at = (at + 1) & mask) {
            if (((at - Home(slots_[at])) & mask) >= ((at - hole) & mask)) {
                slots_[hole] = slots_[at];
                hole = at;
            }
        }
        slots_[hole] = kEmpty;
        --used_;
    }

    bool Holds(uintptr_t address) const { return capacity_ != 0 && slots_[Find(address)] == address; }

private:
    // No object has this address.
    static constexpr uintptr_t kEmpty = 0;
    static constexpr unsigned kPageBits = 12;
    static constexpr unsigned kStepBits = 3;

    size_t Home(uintptr_t address) const {
        const uint64_t page = (static_cast<uint64_t>(address) >> kPageBits) * 0x9E3779B97F4A7C15ull;
        const uint64_t step = (static_cast<uint64_t>(address) & ((uint64_t{1} << kPageBits) - 1)) >> kStepBits;
        return static_cast<size_t>((page >> pageShift_) + step) & (capacity_ - 1);
    }

    // The slot holding address, or the empty slot where its probe ends.
    size_t Find(uintptr_t address) const {
        const size_t mask = capacity_ - 1;
        for (size_t at = Home(address);; at = (at + 1) & mask) {
            if (slots_[at] == address || slots_[at] == kEmpty) return at;
        }
    }

    void Grow() {
        const size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        auto* slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
        if (slots == nullptr) throw std::bad_alloc();
        uintptr_t* old = slots_;
        const size_t oldCapacity = capacity_;
        slots_ = slots;
        capacity_ = capacity;
        pageShift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
        // In slot order, which is nearly the order of the new homes.
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i] != kEmpty) slots_[Find(old[i])] = old[i];
        }
        std::free(old);
    }

    uintptr_t* slots_ = nullptr;
    size_t capacity_ = 0;  // a power of two
    unsigned pageShift_ = 64;  // 64 less the bits of capacity_
    size_t used_ = 0;
};

// The live objects, one set per kind.
struct Registry {
    std::mutex mutex;
    AddressSet entities;
    AddressSet streams;

    AddressSet& Of(LiveKind kind) { return kind == LiveKind::kEntity ? entities : streams; }
    AddressSet& Other(LiveKind kind) { return kind == LiveKind::kEntity ? streams : entities; }
};

// Never destroyed: objects may unregister during static destruction.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

// Out of memory: the insertion throws std::bad_alloc out of the
// constructor that registers, which then fails as a whole.
void RegisterLiveObject(const void* object, LiveKind kind) {
    if (object == nullptr) return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    const auto address = reinterpret_cast<uintptr_t>(object);
    // Registered again with another kind: the kind changes.
    registry.Of(kind).Insert(address);
    registry.Other(kind).Erase(address);
}

void UnregisterLiveObject(const void* object) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    const auto address = reinterpret_cast<uintptr_t>(object);
    registry.entities.Erase(address);
    registry.streams.Erase(address);
}

bool IsLiveObject(const void* object, LiveKind kind) {
    if (object == nullptr) return false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    return registry.Of(kind).Holds(reinterpret_cast<uintptr_t>(object));
}

}  // namespace qvmime::platform
