/*
 * Keeps the chain, its count and a remembered position in step. Add, Remove and GetAt take the
 * lock themselves, while the node helpers rely on a caller that holds it. Elements are compared
 * and returned as addresses and never deleted, so a derived list that owns them must free them
 * itself.
 */
#include "base/object_list.h"

namespace qvmime {

ObjectList::~ObjectList() {
    lock_.Enter();
    ReleaseNodes();
    lock_.Leave();
}

bool ObjectList::Add(void* element) {
    if (element == nullptr) return false;
    platform::LockHolder hold(lock_);
    // This walk makes Add linear in the length of the list; AppendNode alone does no such check.
    if (FindNode(element) != nullptr) return false;
    AppendNode(element);
    return true;
}

bool ObjectList::Remove(void* element) {
    platform::LockHolder hold(lock_);
    Node* node = FindNode(element);
    if (node == nullptr) return false;
    UnlinkNode(node);
    return true;
}

void* ObjectList::GetAt(uint32_t index) {
    platform::LockHolder hold(lock_);
    if (index >= count_) return nullptr;
    // Walk from the remembered position when it lies on the way, else from
    // whichever end is nearer.
    Node* node;
    uint32_t at;
    // With 3 remembered in a list of 10, index 4 is one step away, while index 2 lies behind it
    // and is reached from the head.
    if (cursorNode_ != nullptr && index >= cursorIndex_) {
        node = cursorNode_;
        at = cursorIndex_;
    } else if (index > count_ / 2) {
        node = tail_;
        at = count_ - 1;
        while (at > index) {
            node = node->previous;
            --at;
        }
    } else {
        node = head_;
        at = 0;
    }
    while (at < index) {
        node = node->next;
        ++at;
    }
    cursorNode_ = node;
    cursorIndex_ = index;
    return node->element;
}

ObjectList::Node* ObjectList::FindNode(void* element) const {
    for (Node* node = head_; node != nullptr; node = node->next) {
        if (node->element == element) return node;
    }
    return nullptr;
}

ObjectList::Node* ObjectList::AppendNode(void* element) {
    // May throw std::bad_alloc; the chain is untouched until it has the node.
    Node* node = new Node{tail_, nullptr, element};
    if (tail_ != nullptr) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
    // Appending at the tail moves no index, so the cursor stays valid.
    return node;
}

void ObjectList::UnlinkNode(Node* node) {
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else {
        head_ = node->next;
    }
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    } else {
        tail_ = node->previous;
    }
    delete node;
    --count_;
    // The remembered node may be the one just freed, and later nodes have moved down by one index.
    // cursorIndex_ is read only while a node is set, so it needs no reset.
    cursorNode_ = nullptr;
}

void ObjectList::ReleaseNodes() {
    Node* node = head_;
    while (node != nullptr) {
        // Read before the node is deleted.
        Node* next = node->next;
        delete node;
        node = next;
    }
    head_ = nullptr;
    tail_ = nullptr;
    count_ = 0;
    cursorNode_ = nullptr;
}

}  // namespace qvmime
