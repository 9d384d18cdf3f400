// The two ways a text reaches a caller's buffer. Sizes count characters
// (8-bit or 16-bit) and include the terminating NUL: for a text of L
// characters the required size R is L + 1, or 0 for an empty or null text.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "platform/platform.h"

namespace qvmime::api {

// The checked copy. A null length pointer fails with 87 and writes nothing.
// An empty text writes nothing (not even a NUL) and sets *length to 0. A
// null buffer or *length 0 is a size query: *length = R. A buffer of at
// least R receives the text and its NUL, *length = R. A smaller buffer
// receives the first *length - 1 characters and a NUL, keeps *length, and
// the copy fails with 234. On failure error receives the code; on success it
// becomes 0.
bool CopyStringOut(const HeapString& text, char* buffer, uint32_t* length, uint32_t& error);
bool CopyStringOut(const char* text, uint32_t textLength, char* buffer, uint32_t* length,
                   uint32_t& error);
bool CopyWideStringOut(const WideHeapString& text, WideChar* buffer, uint32_t* length,
                       uint32_t& error);

// The plain copy, which never fails (length must not be null). A buffer of
// at least R receives the text and its NUL; a smaller non-empty buffer the
// first *length - 1 characters and a NUL; otherwise nothing is written.
// *length becomes R in every case. Returns the characters copied, NUL not
// counted.
uint32_t CopyStringPlain(const HeapString& text, char* buffer, uint32_t* length);
uint32_t CopyStringPlain(const char* text, uint32_t textLength, char* buffer, uint32_t* length);
uint32_t CopyWideStringPlain(const WideHeapString& text, WideChar* buffer, uint32_t* length);

}  // namespace qvmime::api
