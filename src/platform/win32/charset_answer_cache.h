// Answers of the multi-language service kept for the life of the process:
// its catalogue does not change while a process runs, and asking it costs a
// COM initialisation and a new service object each time. The cache is small
// and bounded (when it is full the oldest entry makes room) and shared by
// all threads behind a slim reader/writer lock, which needs no set-up and no
// tear-down.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/charset_service.h"

namespace qvmime::platform::win32 {

// A character-set name as a cache key or answer: at most
// kCharsetNameUnits - 1 units and a terminator.
struct CharsetName {
    WideChar units[kCharsetNameUnits];
};

// One remembered answer: known (with its value) or unknown to the service.
template <typename Value>
struct CachedAnswer {
    bool known;
    Value value;
};

// Key is compared with ==; Value is copied in and out.
template <typename Key, typename Value, size_t Capacity>
class CharsetAnswerCache {
public:
    // Copies the remembered answer for the key into *answer; false when there
    // is none.
    bool Find(const Key& key, CachedAnswer<Value>* answer) {
        AcquireSRWLockShared(&lock_);
        bool found = false;
        for (size_t i = 0; i < count_; ++i) {
            if (entries_[i].key == key) {
                *answer = entries_[i].answer;
                found = true;
                break;
            }
        }
        ReleaseSRWLockShared(&lock_);
        return found;
    }

    void Remember(const Key& key, const CachedAnswer<Value>& answer) {
        AcquireSRWLockExclusive(&lock_);
        bool present = false;
        for (size_t i = 0; i < count_ && !present; ++i) present = entries_[i].key == key;
        if (!present) {
            const size_t slot = count_ < Capacity ? count_++ : next_;
            entries_[slot] = Entry{key, answer};
            if (count_ == Capacity) next_ = (slot + 1) % Capacity;
        }
        ReleaseSRWLockExclusive(&lock_);
    }

private:
    struct Entry {
        Key key;
        CachedAnswer<Value> answer;
    };
    SRWLOCK lock_ = SRWLOCK_INIT;
    size_t count_ = 0;
    size_t next_ = 0;
    Entry entries_[Capacity] = {};
};

}  // namespace qvmime::platform::win32
