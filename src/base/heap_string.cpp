/*
 * Builds string values in fresh zeroed blocks and swaps them in for the old ones; no length is
 * stored. Construction and assignment go through CopyBlock or the two code page converters,
 * appending through JoinBlock. These helpers return null on failure, and their callers turn that
 * into a null or an unchanged string. WideHeapString::Assign finishes the new block before it
 * frees the old one, while HeapString::Assign frees first.
 */
#include "base/heap_string.h"

#include <cstring>

namespace qvmime {

namespace {

// A copy of n units of text and a terminator in a new block, or null.
template <typename Unit>
Unit* CopyBlock(const Unit* text, size_t n) {
    // n counts units, not bytes; the extra zeroed unit is the terminator. Three 16-bit units need
    // a block of 4 units, 8 bytes.
    auto* block = static_cast<Unit*>(platform::AllocZeroed((n + 1) * sizeof(Unit)));
    if (block != nullptr && n > 0) std::memcpy(block, text, n * sizeof(Unit));
    return block;
}

// One new block holding first then second; null when it cannot be had.
template <typename Unit>
Unit* JoinBlock(const Unit* first, size_t firstLength, const Unit* second, size_t secondLength) {
    // first may be null when its length is 0, which is how appending to a null string works.
    // Joining "ab" and "cde" takes 6 units, with the second text copied to index 2 and the last
    // unit left zero.
    auto* block = static_cast<Unit*>(platform::AllocZeroed((firstLength + secondLength + 1) * sizeof(Unit)));
    if (block == nullptr) return nullptr;
    if (firstLength > 0) std::memcpy(block, first, firstLength * sizeof(Unit));
    if (secondLength > 0) std::memcpy(block + firstLength, second, secondLength * sizeof(Unit));
    return block;
}

char* NarrowFromWide(const WideChar* text) {
    if (text == nullptr) return nullptr;
    int size = 0;
    // The first call has no buffer and only asks for the size. The block gets exactly that many
    // bytes, so the size must count the terminator, which the length of -1 includes.
    if (platform::WideToMultiByte(platform::kAnsiCodePage, text, -1, nullptr, 0, &size) != 0 || size <= 0) {
        return nullptr;
    }
    auto* block = static_cast<char*>(platform::AllocZeroed(static_cast<size_t>(size)));
    if (block == nullptr) return nullptr;
    int written = 0;
    if (platform::WideToMultiByte(platform::kAnsiCodePage, text, -1, block, size, &written) != 0) {
        platform::FreeBlock(block);
        return nullptr;
    }
    return block;
}

WideChar* WideFromNarrow(const char* text) {
    if (text == nullptr) return nullptr;
    // A byte never becomes more than one 16-bit unit.
    const size_t units = std::strlen(text) + 1;
    auto* block = static_cast<WideChar*>(platform::AllocZeroed(units * sizeof(WideChar)));
    if (block == nullptr) return nullptr;
    int written = 0;
    if (platform::MultiByteToWide(platform::kAnsiCodePage, text, -1, block, static_cast<int>(units), &written) != 0) {
        platform::FreeBlock(block);
        return nullptr;
    }
    return block;
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Only A to Z change, whatever the locale; other bytes of the code page compare as they are.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

uint32_t WideLength(const WideChar* text) {
    if (text == nullptr) return 0;
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// ---- HeapString ----

HeapString::HeapString(const char* text) : text_(text == nullptr ? nullptr : CopyBlock(text, std::strlen(text))) {}

HeapString::HeapString(const WideChar* text) : text_(NarrowFromWide(text)) {}

HeapString::HeapString(const HeapString& other) : HeapString(other.text_) {}

HeapString& HeapString::operator=(const HeapString& other) {
    Assign(other);
    return *this;
}

HeapString::~HeapString() { Release(); }

void HeapString::Release() {
    if (text_ != nullptr) platform::FreeBlock(text_);
    text_ = nullptr;
}

// The old block is gone before text is read, and a failed copy leaves the string null, not with
// its former text.
void HeapString::Assign(const char* text) {
    Release();
    if (text != nullptr) text_ = CopyBlock(text, std::strlen(text));
}

void HeapString::Assign(const WideChar* text) {
    Release();
    text_ = NarrowFromWide(text);
}

void HeapString::Assign(const HeapString& other) {
    if (&other == this) return;
    Assign(other.text_);
}

void HeapString::Append(const HeapString& other) {
    if (other.text_ == nullptr || &other == this) return;
    // Joined before Release, since the old text is a source and must survive a failed allocation.
    // An empty other turns a null string into an empty one.
    char* joined = JoinBlock(text_, GetLength(), other.text_, other.GetLength());
    if (joined == nullptr) return;
    Release();
    text_ = joined;
}

void HeapString::Append(const char* text) {
    if (text == nullptr) return;
    // Through a copy, so that text may point into this string.
    const HeapString copy(text);
    Append(copy);
}

uint32_t HeapString::GetLength() const { return text_ == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text_)); }

HeapString HeapString::Left(uint32_t n) const {
    HeapString result;
    if (text_ == nullptr) return result;
    const uint32_t length = GetLength();
    // A larger n gives the whole text; 0 gives an empty string, not a null one.
    result.text_ = CopyBlock(text_, n < length ? n : length);
    return result;
}

HeapString HeapString::Right(uint32_t n) const {
    HeapString result;
    if (text_ == nullptr) return result;
    const uint32_t length = GetLength();
    if (n >= length) n = length;
    result.text_ = CopyBlock(text_ + (length - n), n);
    return result;
}

HeapString HeapString::Mid(uint32_t start, uint32_t count) const {
    if (start == 0) return Left(count);
    HeapString result;
    const uint32_t length = GetLength();
    // A start at or past the end gives a null string, not an empty one.
    if (text_ == nullptr || start >= length) return result;
    const uint32_t rest = length - start;
    // count is compared with what is left instead of being added to start, which could overflow.
    // "abcdef" from 2 with a count of 10 has 4 left and gives "cdef".
    result.text_ = CopyBlock(text_ + start, count < rest ? count : rest);
    return result;
}

int32_t HeapString::Find(char c) const { return Find(c, 0); }

int32_t HeapString::Find(char c, uint32_t from) const {
    const uint32_t length = GetLength();
    if (text_ == nullptr || from >= length) return -1;
    // The search skips ahead, but the result counts from the start of the text: '=' in "a=b;c=d"
    // from 2 is found at 5.
    const void* found = std::memchr(text_ + from, c, length - from);
    return found == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(found) - text_);
}

int32_t HeapString::Find(const char* text) const {
    if (text_ == nullptr || text == nullptr) return -1;
    const char* found = std::strstr(text_, text);
    return found == nullptr ? -1 : static_cast<int32_t>(found - text_);
}

int HeapString::CompareNoCase(const char* text) const { return CompareTextNoCase(text_, text); }

int CompareTextNoCase(const char* own, const char* text) {
    if (text == nullptr) return own == nullptr ? 0 : 1;
    if (own == nullptr) return -1;
    const char* a = own;
    const char* b = text;
    for (;; ++a, ++b) {
        // Compared as unsigned, so that bytes above 127 sort after ASCII even where char is
        // signed.
        const int ca = static_cast<unsigned char>(LowerAscii(*a));
        const int cb = static_cast<unsigned char>(LowerAscii(*b));
        // Stops at the first difference or the common end, so neither text is read past its
        // terminator. "ab" against "abc" gives 0 - 99 = -99.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

void HeapString::Trim() {
    if (text_ == nullptr) return;
    // The end is cut first, so the lead loop stops at the shortened length; a text of white space
    // only becomes empty, not null.
    size_t length = std::strlen(text_);
    while (length > 0 && IsWhiteSpace(text_[length - 1])) text_[--length] = '\0';
    size_t lead = 0;
    while (lead < length && IsWhiteSpace(text_[lead])) ++lead;
    // For " ab " the length is now 3 and lead is 1, so 3 bytes move: a, b and the terminator.
    if (lead > 0) std::memmove(text_, text_ + lead, length - lead + 1);
}

// ---- WideHeapString ----

WideHeapString::WideHeapString(const char* text) : text_(WideFromNarrow(text)) {}

WideHeapString::WideHeapString(const WideChar* text)
    : text_(text == nullptr ? nullptr : CopyBlock(text, WideLength(text))) {}

WideHeapString::WideHeapString(const WideHeapString& other) : WideHeapString(other.text_) {}

WideHeapString& WideHeapString::operator=(const WideHeapString& other) {
    Assign(other);
    return *this;
}

WideHeapString::~WideHeapString() { Release(); }

void WideHeapString::Release() {
    if (text_ != nullptr) platform::FreeBlock(text_);
    text_ = nullptr;
}

void WideHeapString::Assign(const WideHeapString& other) {
    if (&other == this) return;
    // Copied before the old block goes, so that other may be a view of it.
    WideChar* copy = other.text_ == nullptr ? nullptr : CopyBlock(other.text_, WideLength(other.text_));
    Release();
    text_ = copy;
}

void WideHeapString::Assign(const char* text) {
    const WideHeapString source(text);
    Assign(source);
}

// The temporary copy is made before the old block is freed, so text may point into this string,
// unlike with HeapString::Assign.
void WideHeapString::Assign(const WideChar* text) {
    const WideHeapString source(text);
    Assign(source);
}

void WideHeapString::Append(const WideHeapString& other) {
    if (other.text_ == nullptr || &other == this) return;
    WideChar* joined = JoinBlock(text_, GetLength(), other.text_, other.GetLength());
    if (joined == nullptr) return;
    Release();
    text_ = joined;
}

void WideHeapString::Append(const WideChar* text) {
    if (text == nullptr) return;
    // A copy first, so text may lie in this string; if the copy fails it is null and nothing is
    // appended.
    const WideHeapString copy(text);
    Append(copy);
}

void WideHeapString::Append(const char* text) {
    if (text == nullptr) return;
    const WideHeapString copy(text);
    Append(copy);
}

uint32_t WideHeapString::GetLength() const { return WideLength(text_); }

bool WideHeapString::ReservePathBuffer() {
    // The former text is lost even when the new block cannot be had.
    Release();
    text_ = static_cast<WideChar*>(platform::AllocZeroed(platform::kPathBufferUnits * sizeof(WideChar)));
    return text_ != nullptr;
}

void WideHeapString::AppendPath(const WideChar* component) {
    if (component == nullptr) return;
    if (text_ == nullptr) {
        Assign(component);
        return;
    }
    const uint32_t length = GetLength();
    const bool endsWithSeparator = length > 0 && text_[length - 1] == platform::kPathSeparator;
    const bool startsWithSeparator = component[0] == platform::kPathSeparator;
    if (endsWithSeparator) {
        // Drops one of the two separators that meet here.
        if (startsWithSeparator) ++component;
        Append(component);
        return;
    }
    if (startsWithSeparator) {
        Append(component);
        return;
    }
    // Separator and component in one block, so that a failure changes nothing.
    const uint32_t componentLength = WideLength(component);
    // One unit for the separator and one for the terminator: lengths 4 and 3 need 9 units.
    auto* joined = static_cast<WideChar*>(platform::AllocZeroed((length + 1 + componentLength + 1) * sizeof(WideChar)));
    if (joined == nullptr) return;
    std::memcpy(joined, text_, length * sizeof(WideChar));
    joined[length] = platform::kPathSeparator;
    std::memcpy(joined + length + 1, component, componentLength * sizeof(WideChar));
    Release();
    text_ = joined;
}

}  // namespace qvmime
