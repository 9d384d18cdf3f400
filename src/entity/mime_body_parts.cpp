#include "entity/mime_body_parts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "entity/mime_entity.h"

namespace qvmime {

MIMEBodyParts::~MIMEBodyParts() { ReleaseAll(); }

void MIMEBodyParts::ReleaseAll() noexcept {
    MIMEEntity** parts = parts_;
    const uint32_t count = count_;
    parts_ = nullptr;
    count_ = 0;
    capacity_ = 0;
    for (uint32_t i = 0; i < count; ++i) {
        MIMEEntity* child = parts[i];
        // A child held by a second list keeps its link to that one.
        if (child->parentList() == this) child->SetParentList(nullptr);
        child->LeaveList();
        child->Release();
    }
    std::free(parts);
}

void MIMEBodyParts::Append(MIMEEntity* entity) {
    if (count_ == capacity_) {
        const uint32_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
        // Grown in place where it can be (a large array is remapped rather
        // than copied), so that a list of millions of parts never holds the
        // old array beside the new one.
        void* grown = std::realloc(parts_, capacity * sizeof *parts_);
        if (grown == nullptr) throw std::bad_alloc();
        parts_ = static_cast<MIMEEntity**>(grown);
        capacity_ = capacity;
    }
    parts_[count_++] = entity;
}

bool MIMEBodyParts::Holds(const MIMEEntity* entity) const {
    // Held by no list at all: certainly not by this one.
    if (!entity->InAnyList()) return false;
    return std::find(parts_, parts_ + count_, entity) != parts_ + count_;
}

bool MIMEBodyParts::Add(MIMEEntity* entity) {
    if (entity == nullptr) return false;
    entity->SetParentList(this);
    if (Holds(entity)) return false;
    Append(entity);
    entity->JoinList();
    return true;
}

bool MIMEBodyParts::Remove(MIMEEntity* entity) {
    if (entity == nullptr) return false;
    if (entity->parentList() == this) entity->SetParentList(nullptr);
    MIMEEntity** found = std::find(parts_, parts_ + count_, entity);
    if (found == parts_ + count_) return false;
    std::memmove(found, found + 1, static_cast<size_t>(parts_ + count_ - (found + 1)) * sizeof *found);
    --count_;
    entity->LeaveList();
    return true;
}

void MIMEBodyParts::CopyFrom(MIMEBodyParts& other) {
    if (&other == this) return;
    // The copies are made first, so that running out of memory leaves this
    // list as it was.
    std::vector<MIMEEntity*> copies;
    copies.reserve(other.count());
    auto** room = static_cast<MIMEEntity**>(std::malloc((other.count() != 0 ? other.count() : 1) * sizeof *parts_));
    if (room == nullptr) throw std::bad_alloc();
    try {
        for (uint32_t i = 0; i < other.count(); ++i) copies.push_back(new MIMEEntity(*other.parts_[i]));
    } catch (...) {
        for (MIMEEntity* copy : copies) copy->Release();
        std::free(room);
        throw;
    }
    ReleaseAll();
    // Fresh copies are held by no list: each append takes no search.
    parts_ = room;
    capacity_ = other.count() != 0 ? other.count() : 1;
    for (MIMEEntity* copy : copies) {
        copy->SetParentList(this);
        copy->JoinList();
        parts_[count_++] = copy;
    }
}

}  // namespace qvmime
