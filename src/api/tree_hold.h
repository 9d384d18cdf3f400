// Keeps an entity tree alive while an export runs a caller's callbacks: a
// callback may give back the caller's last reference to the entity, or to
// the message it belongs to, and the export still runs on live objects.
// The tree goes when the export is done, with the last reference.
#pragma once

#include "api/export_guard.h"
#include "entity/mime_body_parts.h"
#include "entity/mime_entity.h"

namespace qvmime::api {

class TreeHold {
public:
    // Holds entity (may be null) and the top of its tree: the top holds
    // every entity between the two through its parts.
    explicit TreeHold(MIMEEntity* entity) : entity_(entity), top_(TopOf(entity)) {
        if (entity_ != nullptr) entity_->AddRef();
        if (top_ != entity_) top_->AddRef();
    }
    ~TreeHold() {
        if (top_ != entity_) top_->Release();
        if (entity_ != nullptr) entity_->Release();
    }
    TreeHold(const TreeHold&) = delete;
    TreeHold& operator=(const TreeHold&) = delete;

private:
    static MIMEEntity* TopOf(MIMEEntity* entity) {
        MIMEEntity* top = entity;
        while (top != nullptr && top->parentList() != nullptr && top->parentList()->owner() != nullptr) {
            top = top->parentList()->owner();
        }
        return top;
    }

    MIMEEntity* entity_;
    MIMEEntity* top_;
};

// RunEntityExport for the exports that run callbacks: the tree is held
// while body runs.
template <typename Body>
int RunCallbackExport(void* handle, Body&& body) noexcept {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        const TreeHold hold(&entity);
        return body(entity);
    });
}

}  // namespace qvmime::api
