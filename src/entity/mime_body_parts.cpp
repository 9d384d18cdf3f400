#include "entity/mime_body_parts.h"

#include <algorithm>

#include "entity/mime_entity.h"

namespace qvmime {

MIMEBodyParts::~MIMEBodyParts() { ReleaseAll(parts_, this); }

void MIMEBodyParts::ReleaseAll(std::vector<MIMEEntity*>& parts, const MIMEBodyParts* list) {
    std::vector<MIMEEntity*> old;
    old.swap(parts);
    for (MIMEEntity* child : old) {
        // A child held by a second list keeps its link to that one.
        if (child->parentList() == list) child->SetParentList(nullptr);
        child->LeaveList();
        child->Release();
    }
}

bool MIMEBodyParts::Holds(const MIMEEntity* entity) const {
    // Held by no list at all: certainly not by this one.
    if (!entity->InAnyList()) return false;
    return std::find(parts_.begin(), parts_.end(), entity) != parts_.end();
}

bool MIMEBodyParts::Add(MIMEEntity* entity) {
    if (entity == nullptr) return false;
    entity->SetParentList(this);
    if (Holds(entity)) return false;
    parts_.push_back(entity);
    entity->JoinList();
    return true;
}

bool MIMEBodyParts::Remove(MIMEEntity* entity) {
    if (entity == nullptr) return false;
    if (entity->parentList() == this) entity->SetParentList(nullptr);
    const auto found = std::find(parts_.begin(), parts_.end(), entity);
    if (found == parts_.end()) return false;
    parts_.erase(found);
    entity->LeaveList();
    return true;
}

void MIMEBodyParts::CopyFrom(MIMEBodyParts& other) {
    if (&other == this) return;
    // The copies are made first, so that running out of memory leaves this
    // list as it was.
    std::vector<MIMEEntity*> copies;
    copies.reserve(other.count());
    try {
        for (MIMEEntity* source : other.parts_) copies.push_back(new MIMEEntity(*source));
    } catch (...) {
        for (MIMEEntity* copy : copies) copy->Release();
        throw;
    }
    ReleaseAll(parts_, this);
    // Fresh copies are held by no list: each append takes no search.
    parts_.swap(copies);
    for (MIMEEntity* copy : parts_) {
        copy->SetParentList(this);
        copy->JoinList();
    }
}

}  // namespace qvmime
