// The codes that the entity's operations return, with the names of the
// public header (which is not included here: on Windows it pulls in the
// system headers).
#pragma once

#include <cstdint>

namespace qvmime::codes {

constexpr uint32_t kFileNotFound = 2;          // ERROR_FILE_NOT_FOUND
constexpr uint32_t kNotEnoughMemory = 8;       // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kOutOfMemory = 14;          // ERROR_OUTOFMEMORY
constexpr uint32_t kInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
constexpr uint32_t kOpenFailed = 110;          // ERROR_OPEN_FAILED
constexpr uint32_t kBusy = 170;                // ERROR_BUSY
constexpr uint32_t kMoreData = 234;            // ERROR_MORE_DATA

constexpr uint32_t kWriteHeaders = 0xC0EA0044u;     // MIMELIB_E_WRITE_HEADERS
constexpr uint32_t kNoBoundary = 0xC0EA0045u;       // MIMELIB_E_NO_BOUNDARY
constexpr uint32_t kNoContentType = 0xC0EA0046u;    // MIMELIB_E_NO_CONTENT_TYPE
constexpr uint32_t kPending = 0x40EA0047u;          // MIMELIB_S_PENDING
constexpr uint32_t kCallbackRefused = 0xC0EA0048u;  // MIMELIB_E_CALLBACK_REFUSED

}  // namespace qvmime::codes
