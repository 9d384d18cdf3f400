// MIMEBodyParts: the child entities of a multipart entity, in order, each
// held by one reference. It also writes the multipart body: the delimiter
// lines between the children and the closing delimiter, and remembers where
// writing stopped at a stream-fed child so that it can go on later.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "base/heap_string.h"
#include "base/object_list.h"

namespace qvmime {

class MIMEEntity;
class MIMELibOutputStream;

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
    // Writes the multipart body with the given boundary: the first delimiter
    // line, every child followed by a delimiter, the closing "--" (an empty
    // list writes the closing delimiter line alone). Stops at
    // the first non-zero code of a child or of the stream, MIMELIB_S_PENDING
    // included, keeping the index of that child.
    virtual uint32_t WriteParts(MIMELibOutputStream* stream, const char* boundary);
    // Goes on after the child at the kept index received its last pushed
    // data: its delimiter, the remaining children, the closing "--", then
    // whatever follows the owner (the owner's ContinueAfterPart).
    virtual uint32_t ContinueParts(MIMELibOutputStream* stream);

    const HeapString& boundary() const { return boundary_; }
    uint32_t writeIndex() const { return writeIndex_; }
    MIMEEntity* owner() const { return owner_; }

private:
    // Writes the children from writeIndex_ on, each followed by its
    // delimiter, then the closing "--".
    uint32_t WriteFromIndex(MIMELibOutputStream* stream);
    // "\r\n--" and the boundary.
    uint32_t WriteDelimiter(MIMELibOutputStream* stream);
    // The delimiter, and "\r\n" unless the child at index is the last.
    uint32_t WriteDelimiterAfter(MIMELibOutputStream* stream, uint32_t index);

    HeapString boundary_;
    uint32_t boundaryLength_ = 0;
    uint32_t writeIndex_ = 0;
    MIMEEntity* owner_;
    // The children again, so that refusing a second Add of one costs
    // constant time instead of a walk along the chain: a message of many
    // parts would otherwise be parsed or built in quadratic time.
    std::unordered_set<const MIMEEntity*> members_;
};

}  // namespace qvmime
