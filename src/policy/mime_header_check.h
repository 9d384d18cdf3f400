// The quick test whether data starts like a MIME header block.
#pragma once

#include <cstdint>

namespace qvmime {

// Reads the data up to the first CR, LF or ";", or 1024 bytes when none comes
// first. When the data ends before that, the answer is not decided yet:
// returns false and leaves *decided alone (so does null or empty data).
// Otherwise sets *decided to true and returns whether a ":" is among the
// bytes read before the stop.
bool LooksLikeMimeHeader(const void* data, uint32_t length, bool* decided);

}  // namespace qvmime
