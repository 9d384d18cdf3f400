#include "entity/mime_body_parts.h"

#include <cstring>
#include <vector>

#include "entity/mime_entity.h"
#include "log/log.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventWritePart = 137;

uint32_t WriteText(MIMELibOutputStream* stream, const char* text) {
    return stream->Write(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)), 0);
}

}  // namespace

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

uint32_t MIMEBodyParts::WriteParts(MIMELibOutputStream* stream, const char* boundary) {
    boundary_.Assign(boundary);
    boundaryLength_ = boundary_.GetLength();
    writeIndex_ = 0;
    uint32_t code = WriteDelimiter(stream);
    // Without parts only the closing delimiter is written: an opening
    // delimiter followed by a line "--" would be read back as one part.
    if (count() == 0) return code == 0 ? WriteText(stream, "--\r\n") : code;
    if (code == 0) code = WriteText(stream, "\r\n");
    if (code != 0) return code;
    return WriteFromIndex(stream);
}

uint32_t MIMEBodyParts::ContinueParts(MIMELibOutputStream* stream) {
    uint32_t code = WriteDelimiterAfter(stream, writeIndex_);
    if (code != 0) return code;
    ++writeIndex_;
    code = WriteFromIndex(stream);
    if (code != 0) return code;
    return owner_->ContinueAfterPart(stream);
}

uint32_t MIMEBodyParts::WriteFromIndex(MIMELibOutputStream* stream) {
    for (; writeIndex_ < count(); ++writeIndex_) {
        MIMEEntity* child = GetAt(writeIndex_);
        if (child == nullptr) continue;
        log::Number(log::kTrace, kEventWritePart, writeIndex_);
        // A child shared with another list resumes through the list that is
        // writing it now.
        child->SetParentList(this);
        uint32_t code = 0;
        // A part without header fields starts with the empty line that ends
        // its (empty) header block; otherwise the first line of its body
        // would be read back as a header field.
        if (!child->IsMultipart() && child->GetHeaderCount() == 0) code = WriteText(stream, "\r\n");
        if (code == 0) code = child->Write(stream);
        if (code != 0) return code;
        code = WriteDelimiterAfter(stream, writeIndex_);
        if (code != 0) return code;
    }
    return WriteText(stream, "--\r\n");
}

uint32_t MIMEBodyParts::WriteDelimiter(MIMELibOutputStream* stream) {
    uint32_t code = WriteText(stream, "\r\n--");
    if (code == 0 && boundaryLength_ != 0) {
        code = stream->Write(reinterpret_cast<const uint8_t*>(boundary_.text()), boundaryLength_, 0);
    }
    return code;
}

uint32_t MIMEBodyParts::WriteDelimiterAfter(MIMELibOutputStream* stream, uint32_t index) {
    uint32_t code = WriteDelimiter(stream);
    if (code == 0 && index + 1 < count()) code = WriteText(stream, "\r\n");
    return code;
}

}  // namespace qvmime
