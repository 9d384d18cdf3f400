#include "entity/mime_body_parts.h"

#include <vector>

#include "entity/mime_entity.h"

namespace qvmime {

MIMEBodyParts::~MIMEBodyParts() {
    for (Node* node = head(); node != nullptr;) {
        Node* next = node->next;
        auto* child = static_cast<MIMEEntity*>(node->element);
        // A child held by a second list keeps its link to that one.
        if (child->parentList() == this) child->SetParentList(nullptr);
        child->Release();
        node = next;
    }
    ReleaseNodes();
}

bool MIMEBodyParts::Add(MIMEEntity* entity) {
    if (entity == nullptr) return false;
    entity->SetParentList(this);
    platform::LockHolder hold(lock());
    if (!members_.insert(entity).second) return false;
    try {
        AppendNode(entity);
    } catch (...) {
        members_.erase(entity);
        throw;
    }
    return true;
}

bool MIMEBodyParts::Remove(MIMEEntity* entity) {
    if (entity == nullptr) return false;
    if (entity->parentList() == this) entity->SetParentList(nullptr);
    platform::LockHolder hold(lock());
    members_.erase(entity);
    return ObjectList::Remove(entity);
}

void MIMEBodyParts::CopyFrom(MIMEBodyParts& other) {
    if (&other == this) return;
    // The copies are made first, so that running out of memory leaves this
    // list as it was.
    std::vector<MIMEEntity*> copies;
    copies.reserve(other.count());
    try {
        for (uint32_t i = 0; i < other.count(); ++i) {
            MIMEEntity* source = other.GetAt(i);
            if (source != nullptr) copies.push_back(new MIMEEntity(*source));
        }
    } catch (...) {
        for (MIMEEntity* copy : copies) copy->Release();
        throw;
    }
    std::vector<MIMEEntity*> old;
    old.reserve(count());
    {
        platform::LockHolder hold(lock());
        for (Node* node = head(); node != nullptr; node = node->next) {
            old.push_back(static_cast<MIMEEntity*>(node->element));
        }
        ReleaseNodes();
        members_.clear();
    }
    for (MIMEEntity* child : old) {
        if (child->parentList() == this) child->SetParentList(nullptr);
        child->Release();
    }
    size_t added = 0;
    try {
        for (; added < copies.size(); ++added) Add(copies[added]);
    } catch (...) {
        for (size_t i = added; i < copies.size(); ++i) copies[i]->Release();
        throw;
    }
}

}  // namespace qvmime
