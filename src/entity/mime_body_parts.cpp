#include "entity/mime_body_parts.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "entity/mime_entity.h"

namespace qvmime {

MIMEBodyParts::~MIMEBodyParts() { ReleaseAll(); }

void MIMEBodyParts::ReleaseAll() noexcept {
    MIMEEntity* lone = one_;
    MIMEEntity** many = capacity_ != 0 ? many_ : nullptr;
    MIMEEntity** parts = many != nullptr ? many : &lone;
    const uint32_t count = count_;
    one_ = nullptr;
    count_ = 0;
    capacity_ = 0;
    for (uint32_t i = 0; i < count; ++i) {
        MIMEEntity* child = parts[i];
        // A child held by a second list keeps its link to that one.
        if (child->parentList() == this) child->SetParentList(nullptr);
        child->LeaveList();
        child->Release();
    }
    std::free(many);
}

void MIMEBodyParts::Append(MIMEEntity* entity) {
    if (capacity_ == 0 && count_ == 0) {
        one_ = entity;
        count_ = 1;
        return;
    }
    if (capacity_ == 0) {
        auto** many = static_cast<MIMEEntity**>(std::malloc(4 * sizeof *many_));
        if (many == nullptr) throw std::bad_alloc();
        many[0] = one_;
        many_ = many;
        capacity_ = 4;
    } else if (count_ == capacity_) {
        // Grown in place where it can be (a large array is remapped rather
        // than copied), so that a list of millions of parts never holds the
        // old array beside the new one.
        void* grown = std::realloc(many_, capacity_ * 2 * sizeof *many_);
        if (grown == nullptr) throw std::bad_alloc();
        many_ = static_cast<MIMEEntity**>(grown);
        capacity_ *= 2;
    }
    many_[count_++] = entity;
}

bool MIMEBodyParts::Holds(const MIMEEntity* entity) const {
    // Held by no list at all: certainly not by this one.
    return entity->InAnyList() && IndexOf(entity) != count_;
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
    const uint32_t at = IndexOf(entity);
    if (at == count_) return false;
    MIMEEntity** parts = this->parts();
    std::memmove(parts + at, parts + at + 1, (count_ - at - 1) * sizeof *parts);
    --count_;
    entity->LeaveList();
    return true;
}

void MIMEBodyParts::CopyFrom(MIMEBodyParts& other) {
    if (&other == this) return;
    // The copies are made into an array of their own first, so that running
    // out of memory leaves this list as it was.
    const uint32_t count = other.count();
    auto** copies = static_cast<MIMEEntity**>(std::malloc((count != 0 ? count : 1) * sizeof *many_));
    if (copies == nullptr) throw std::bad_alloc();
    uint32_t made = 0;
    try {
        for (; made < count; ++made) copies[made] = new MIMEEntity(*other.GetAt(made));
    } catch (...) {
        for (uint32_t i = 0; i < made; ++i) copies[i]->Release();
        std::free(copies);
        throw;
    }
    ReleaseAll();
    // Fresh copies are held by no list: none needs a search.
    if (count > 1) {
        many_ = copies;
        capacity_ = count;
    } else {
        one_ = count != 0 ? copies[0] : nullptr;
        std::free(copies);
    }
    count_ = count;
    MIMEEntity** parts = this->parts();
    for (uint32_t i = 0; i < count; ++i) {
        parts[i]->SetParentList(this);
        parts[i]->JoinList();
    }
}

}  // namespace qvmime
