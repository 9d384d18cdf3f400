// Every code the library reports, in one table: the Windows error codes it
// reports on every platform and its own codes. The public header defines
// the same values under its names; src/api/result_codes_check.cpp holds the
// two together at compile time. (The public header is not included here: on
// Windows it pulls in the system headers.)
//
// Internal functions that can fail return one of these (0 for success),
// marked [[nodiscard]]; only the exports turn a code into the calling
// thread's last-error value. The platform layer reports its codes from this
// table too: the file holds constants alone and includes nothing of the
// library, so it is the one header above the platform that the platform may
// include.
#pragma once

#include <cstdint>

namespace qvmime::codes {

// Windows error codes.
constexpr uint32_t kFileNotFound = 2;          // ERROR_FILE_NOT_FOUND
constexpr uint32_t kPathNotFound = 3;          // ERROR_PATH_NOT_FOUND
constexpr uint32_t kTooManyOpenFiles = 4;      // ERROR_TOO_MANY_OPEN_FILES
constexpr uint32_t kAccessDenied = 5;          // ERROR_ACCESS_DENIED
constexpr uint32_t kInvalidHandle = 6;         // ERROR_INVALID_HANDLE
constexpr uint32_t kNotEnoughMemory = 8;       // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kOutOfMemory = 14;          // ERROR_OUTOFMEMORY
constexpr uint32_t kNoMoreFiles = 18;          // ERROR_NO_MORE_FILES
constexpr uint32_t kWriteProtect = 19;         // ERROR_WRITE_PROTECT
constexpr uint32_t kWriteFault = 29;           // ERROR_WRITE_FAULT
constexpr uint32_t kGenFailure = 31;           // ERROR_GEN_FAILURE
constexpr uint32_t kFileExists = 80;           // ERROR_FILE_EXISTS
constexpr uint32_t kInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
constexpr uint32_t kOpenFailed = 110;          // ERROR_OPEN_FAILED
constexpr uint32_t kDiskFull = 112;            // ERROR_DISK_FULL
constexpr uint32_t kInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER
constexpr uint32_t kBusy = 170;                // ERROR_BUSY
constexpr uint32_t kAlreadyExists = 183;       // ERROR_ALREADY_EXISTS
constexpr uint32_t kFilenameTooLong = 206;     // ERROR_FILENAME_EXCED_RANGE
constexpr uint32_t kMoreData = 234;            // ERROR_MORE_DATA

// The library's own codes.
constexpr uint32_t kNoHandleMemory = 0xC0EA0001u;   // MIMELIB_E_NO_MEMORY
constexpr uint32_t kSetHeader = 0xC0EA0029u;        // MIMELIB_E_SET_HEADER
constexpr uint32_t kNoHeader = 0xC0EA0036u;         // MIMELIB_E_NO_HEADER
constexpr uint32_t kNoParam = 0xC0EA0042u;          // MIMELIB_E_NO_PARAM
constexpr uint32_t kSetParam = 0xC0EA0043u;         // MIMELIB_E_SET_PARAM
constexpr uint32_t kWriteHeaders = 0xC0EA0044u;     // MIMELIB_E_WRITE_HEADERS
constexpr uint32_t kNoBoundary = 0xC0EA0045u;       // MIMELIB_E_NO_BOUNDARY
constexpr uint32_t kNoContentType = 0xC0EA0046u;    // MIMELIB_E_NO_CONTENT_TYPE
constexpr uint32_t kPending = 0x40EA0047u;          // MIMELIB_S_PENDING
constexpr uint32_t kCallbackRefused = 0xC0EA0048u;  // MIMELIB_E_CALLBACK_REFUSED
constexpr uint32_t kNoCharset = 0xC0EA0049u;        // MIMELIB_E_NO_CHARSET
constexpr uint32_t kNoPart = 0xC0EA004Au;           // MIMELIB_E_NO_PART
constexpr uint32_t kAddPart = 0xC0EA004Bu;          // MIMELIB_E_ADD_PART
constexpr uint32_t kNotMultipart = 0xC0EA004Cu;     // MIMELIB_E_NOT_MULTIPART
constexpr uint32_t kPartIsStream = 0xC0EA004Du;     // MIMELIB_E_PART_IS_STREAM
constexpr uint32_t kPartIsBuffer = 0xC0EA004Eu;     // MIMELIB_E_PART_IS_BUFFER
constexpr uint32_t kPartIsFile = 0xC0EA004Fu;       // MIMELIB_E_PART_IS_FILE
constexpr uint32_t kPartIsMultipart = 0xC0EA0050u;  // MIMELIB_E_PART_IS_MULTIPART
constexpr uint32_t kNoContent = 0xC0EA0051u;        // MIMELIB_E_NO_CONTENT
constexpr uint32_t kNoFileName = 0xC0EA0052u;       // MIMELIB_E_NO_FILE_NAME

}  // namespace qvmime::codes
