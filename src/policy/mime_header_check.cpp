/*
 * Judges a buffer by its first token alone, looking for a colon in what was scanned.
 */
#include "policy/mime_header_check.h"

#include <cstring>

#include "headers/header_tokens.h"

namespace qvmime {
namespace {

constexpr const char* kFirstLineDelimiters = "\r\n;";

}  // namespace

bool LooksLikeMimeHeader(const void* data, uint32_t length, bool* decided) {
    if (data == nullptr || length == 0) return false;
    char token[kTokenBufferSize + 1];
    uint32_t delimiter = 0;
    const uint32_t consumed =
        ScanToken(static_cast<const uint8_t*>(data), length, kFirstLineDelimiters, token, &delimiter);
    // consumed counts the delimiter too: "To: a" and a CR give 6 consumed, so 5 bytes are
    // searched.
    const uint32_t copied = delimiter != 0 ? consumed - 1 : consumed;
    if (delimiter == 0 && copied < kTokenBufferSize) return false;
    *decided = true;
    return std::memchr(token, ':', copied) != nullptr;
}

}  // namespace qvmime
