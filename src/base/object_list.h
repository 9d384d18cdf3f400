// The base of every list in the library: a doubly linked chain of nodes in
// insertion order, each pointing to one element it does not own, with a
// count and a re-entrant lock held by every list operation.
//
// Out of memory: a node that cannot be allocated throws std::bad_alloc out
// of Add/AppendNode before the chain is touched, so the list stays as it
// was; the C interface turns the exception into its error code.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvmime {

class ObjectList {
public:
    struct Node {
        Node* previous;
        Node* next;
        void* element;
    };

    ObjectList() = default;
    virtual ~ObjectList();
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    // False for null or for an element already on the chain.
    bool Add(void* element);
    // Unlinks the first node holding the element; the element stays.
    bool Remove(void* element);
    // The element at a zero-based index, or null. Sequential access (index
    // i after i - 1) costs constant time.
    void* GetAt(uint32_t index);

    uint32_t count() const { return count_; }
    Node* head() const { return head_; }
    Node* tail() const { return tail_; }
    platform::RecursiveLock& lock() { return lock_; }

protected:
    // Callers hold the lock.
    Node* FindNode(void* element) const;
    Node* AppendNode(void* element);
    // Unlinks one node of the chain and frees it; the element stays.
    void UnlinkNode(Node* node);
    // Unlinks and frees every node without touching the elements; for the
    // destructors of derived lists, which destroy their elements first.
    void ReleaseNodes();

private:
    platform::RecursiveLock lock_;
    uint32_t count_ = 0;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    // Remembered position of the last GetAt, so that walking by index is
    // linear instead of quadratic. Reset whenever a node leaves the chain.
    Node* cursorNode_ = nullptr;
    uint32_t cursorIndex_ = 0;
};

}  // namespace qvmime
