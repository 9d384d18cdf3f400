// MIMEBodyParts: the child entities of a multipart entity, in order, each
// held by one reference.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "base/object_list.h"

namespace qvmime {

class MIMEEntity;

class MIMEBodyParts : public ObjectList {
public:
    explicit MIMEBodyParts(MIMEEntity* owner) : owner_(owner) {}
    // Clears the parent link of every child that points here, then releases
    // each child once.
    ~MIMEBodyParts() override;

    MIMEEntity* GetAt(uint32_t index) { return static_cast<MIMEEntity*>(ObjectList::GetAt(index)); }
    // Sets the entity's parent link to this list, then appends it; false for
    // null or for an entity already in the list (the link stays set). Takes
    // no reference: the caller hands over the one it holds, or adds one when
    // the list accepted the entity.
    virtual bool Add(MIMEEntity* entity);
    // Unlinks the entity and clears its parent link; its reference is not
    // given back.
    virtual bool Remove(MIMEEntity* entity);
    // Releases every current child, then appends an entity derived from each
    // child of other, in order. Copying a list onto itself changes nothing.
    virtual void CopyFrom(MIMEBodyParts& other);
    MIMEEntity* owner() const { return owner_; }

private:
    MIMEEntity* owner_;
    // The children again, so that refusing a second Add of one costs
    // constant time instead of a walk along the chain: a message of many
    // parts would otherwise be parsed or built in quadratic time.
    std::unordered_set<const MIMEEntity*> members_;
};

}  // namespace qvmime
