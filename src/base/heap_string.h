// The library's two string classes: one owned pointer to a NUL-terminated
// 8-bit (HeapString) or 16-bit (WideHeapString) text, or null. Null and empty
// are distinct; both have length 0. Blocks come from the platform's string
// heap and are exactly length + 1 units long; every change allocates anew.
// Conversions between the two use the ANSI code page.
//
// Out of memory: string operations never throw. A failed allocation leaves a
// constructed or assigned string null and an appended-to string unchanged,
// as the callers expect.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvmime {

class HeapString {
public:
    HeapString() = default;
    explicit HeapString(const char* text);
    explicit HeapString(const WideChar* text);
    HeapString(const HeapString& other);
    HeapString& operator=(const HeapString& other);  // Assign(other)
    ~HeapString();

    void Assign(const char* text);      // text must not point into this string
    void Assign(const WideChar* text);
    void Assign(const HeapString& other);
    void Append(const HeapString& other);
    void Append(const char* text);

    const char* text() const { return text_; }
    char* mutable_text() { return text_; }  // in-place shortening only
    bool IsNull() const { return text_ == nullptr; }
    uint32_t GetLength() const;
    bool IsEmpty() const { return text_ == nullptr || text_[0] == '\0'; }

    HeapString Left(uint32_t n) const;
    HeapString Right(uint32_t n) const;
    HeapString Mid(uint32_t start, uint32_t count) const;
    int32_t Find(char c) const;
    int32_t Find(char c, uint32_t from) const;
    int32_t Find(const char* text) const;
    // Case-insensitive as _stricmp; null text and null string compare equal,
    // null text against a string gives 1, a null string against text -1.
    int CompareNoCase(const char* text) const;
    void Trim();

private:
    void Release();
    char* text_ = nullptr;
};

class WideHeapString {
public:
    WideHeapString() = default;
    explicit WideHeapString(const char* text);
    explicit WideHeapString(const WideChar* text);
    WideHeapString(const WideHeapString& other);
    WideHeapString& operator=(const WideHeapString& other);
    ~WideHeapString();

    void Release();
    void Assign(const WideHeapString& other);
    void Assign(const char* text);
    void Assign(const WideChar* text);
    void Append(const WideHeapString& other);
    void Append(const WideChar* text);
    void Append(const char* text);

    const WideChar* text() const { return text_; }
    WideChar* mutable_text() { return text_; }
    uint32_t GetLength() const;
    bool IsEmpty() const { return text_ == nullptr || text_[0] == 0; }

    // Replaces the text by 261 zeroed units for a system call to fill.
    bool ReservePathBuffer();
    // Joins one component with exactly one separator at the joint.
    void AppendPath(const WideChar* component);

private:
    WideChar* text_ = nullptr;
};

// HeapString::CompareNoCase for a text own that no HeapString holds.
int CompareTextNoCase(const char* own, const char* text);

// Length of a NUL-terminated 16-bit text.
uint32_t WideLength(const WideChar* text);

}  // namespace qvmime
