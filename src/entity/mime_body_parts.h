// MIMEBodyParts: the child entities of a multipart entity, in order, each
// held by one reference. A plain array of pointers: a message of many small
// parts pays eight bytes a part here, and reaching a part by index costs
// constant time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qvmime {

class MIMEEntity;

class MIMEBodyParts {
public:
    explicit MIMEBodyParts(MIMEEntity* owner) : owner_(owner) {}
    // Clears the parent link of every child that points here, then releases
    // each child once.
    ~MIMEBodyParts();
    MIMEBodyParts(const MIMEBodyParts&) = delete;
    MIMEBodyParts& operator=(const MIMEBodyParts&) = delete;

    uint32_t count() const { return static_cast<uint32_t>(parts_.size()); }
    // The child at a zero-based index, or null.
    MIMEEntity* GetAt(uint32_t index) const { return index < parts_.size() ? parts_[index] : nullptr; }
    // The zero-based index of entity, or count() when the list does not
    // hold it.
    uint32_t IndexOf(const MIMEEntity* entity) const {
        return static_cast<uint32_t>(std::find(parts_.begin(), parts_.end(), entity) - parts_.begin());
    }
    // Sets the entity's parent link to this list, then appends it; false for
    // null or for an entity already in the list (the link stays set). Takes
    // no reference: the caller hands over the one it holds, or adds one when
    // the list accepted the entity. An entity held by no list is appended
    // without a search, so a message of many parts is built in linear time.
    // May throw std::bad_alloc; the list then stays as it was.
    bool Add(MIMEEntity* entity);
    // Unlinks the entity and clears its parent link; its reference is not
    // given back.
    bool Remove(MIMEEntity* entity);
    // Releases every current child, then appends an entity derived from each
    // child of other, in order. Copying a list onto itself changes nothing.
    void CopyFrom(MIMEBodyParts& other);
    MIMEEntity* owner() const { return owner_; }

private:
    bool Holds(const MIMEEntity* entity) const;
    // Lets go of every child: the parent links that point here are cleared
    // and each child is released once.
    static void ReleaseAll(std::vector<MIMEEntity*>& parts, const MIMEBodyParts* list);

    MIMEEntity* owner_;
    std::vector<MIMEEntity*> parts_;
};

}  // namespace qvmime
