#include "platform/live_objects.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace qvmime::platform {

namespace {

// An open-addressing set of addresses: eight bytes a slot, between three
// eighths and three quarters of the slots used, so that a message of
// millions of parts pays eleven to twenty-two bytes a part here.
class AddressSet {
public:
    // Out of memory: throws std::bad_alloc and changes nothing.
    void Insert(uintptr_t address) {
        if ((used_ + deleted_ + 1) * 4 > capacity_ * 3) Grow();
        if (slots_[Find(address)] == address) return;
        const size_t at = FreeSlot(address);
        if (slots_[at] == kDeleted) --deleted_;
        slots_[at] = address;
        ++used_;
    }

    void Erase(uintptr_t address) {
        if (capacity_ == 0) return;
        const size_t at = Find(address);
        if (slots_[at] != address) return;
        slots_[at] = kDeleted;
        --used_;
        ++deleted_;
    }

    bool Holds(uintptr_t address) const { return capacity_ != 0 && slots_[Find(address)] == address; }

private:
    // No object has either address.
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kDeleted = 1;

    static size_t Hash(uintptr_t address) {
        const uint64_t h = static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }

    // The slot holding address, or the empty slot where its probe ends.
    size_t Find(uintptr_t address) const {
        const size_t mask = capacity_ - 1;
        for (size_t at = Hash(address) & mask;; at = (at + 1) & mask) {
            if (slots_[at] == address || slots_[at] == kEmpty) return at;
        }
    }

    // The first empty or deleted slot on address's probe.
    size_t FreeSlot(uintptr_t address) const {
        const size_t mask = capacity_ - 1;
        for (size_t at = Hash(address) & mask;; at = (at + 1) & mask) {
            if (slots_[at] == kEmpty || slots_[at] == kDeleted) return at;
        }
    }

    void Grow() {
        // At most three eighths used afterwards (before the insertion that
        // grows it), so a full table doubles rather than quadruples: a run of
        // registrations and removals that leaves the count as it is rebuilds
        // the table only after as many of them as three eighths of the slots.
        size_t capacity = capacity_ == 0 ? 64 : capacity_;
        while (used_ * 8 > capacity * 3) capacity *= 2;
        auto* slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
        if (slots == nullptr) throw std::bad_alloc();
        uintptr_t* old = slots_;
        const size_t oldCapacity = capacity_;
        slots_ = slots;
        capacity_ = capacity;
        deleted_ = 0;
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i] != kEmpty && old[i] != kDeleted) slots_[FreeSlot(old[i])] = old[i];
        }
        std::free(old);
    }

    uintptr_t* slots_ = nullptr;
    size_t capacity_ = 0;  // a power of two
    size_t used_ = 0;
    size_t deleted_ = 0;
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
