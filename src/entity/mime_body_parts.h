// MIMEBodyParts: the child entities of a multipart entity, in order, each
// held by one reference. A lone part is held in the list itself; more are
// held in a plain array of pointers that doubles as it grows: a message of
// many small parts pays eight to sixteen bytes a part here, a chain of
// multiparts one inside the other nothing, and reaching a part by index
// costs constant time. 24 bytes with its owner.
#pragma once

#include <algorithm>
#include <cstdint>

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

    uint32_t count() const { return count_; }
    // The child at a zero-based index, or null.
    MIMEEntity* GetAt(uint32_t index) const { return index < count_ ? parts()[index] : nullptr; }
    // The zero-based index of entity, or count() when the list does not
    // hold it.
    uint32_t IndexOf(const MIMEEntity* entity) const {
        MIMEEntity* const* parts = this->parts();
        return static_cast<uint32_t>(std::find(parts, parts + count_, entity) - parts);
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
    MIMEEntity* const* parts() const { return capacity_ == 0 ? &one_ : many_; }
    MIMEEntity** parts() { return capacity_ == 0 ? &one_ : many_; }
    bool Holds(const MIMEEntity* entity) const;
    // Appends, making the array for a second part and doubling it when
    // full; std::bad_alloc leaves the list as it was.
    void Append(MIMEEntity* entity);
    // Lets go of every child: the parent links that point here are cleared
    // and each child is released once.
    void ReleaseAll() noexcept;

    MIMEEntity* owner_;
    union {
        MIMEEntity* one_ = nullptr;  // while capacity_ is 0
        MIMEEntity** many_;
    };
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;  // the room of many_; 0: one_ is used
};

}  // namespace qvmime
