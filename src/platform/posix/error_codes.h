// Windows error codes for the errno values of the POSIX stand-ins.
#pragma once

#include <cstdint>

namespace qvmime::platform::posix {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorWriteProtect = 19;
constexpr uint32_t kErrorWriteFault = 29;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorInsufficientBuffer = 122;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorFilenameTooLong = 206;

// The Windows code for errno value error. parentMissing turns "not found"
// into "path not found", as Windows reports a missing folder on the way.
uint32_t CodeFromErrno(int error, bool parentMissing);

// CodeFromErrno for a failed call on path: for ENOENT it checks whether the
// folder that should hold path exists.
uint32_t CodeForPath(int error, const char* path);

// Sets the thread's last-error value from errno after a failed call on path
// and returns the code.
uint32_t FailWithErrno(const char* path);

}  // namespace qvmime::platform::posix
