// The Windows error codes (of base/result_codes.h) for the errno values of
// the POSIX stand-ins.
#pragma once

#include <cstdint>

#include "base/result_codes.h"

namespace qvmime::platform::posix {

// The Windows code for errno value error. parentMissing turns "not found"
// into "path not found", as Windows reports a missing folder on the way.
uint32_t CodeFromErrno(int error, bool parentMissing);

// CodeFromErrno for a failed call on path: for ENOENT it checks whether the
// folder that should hold path exists.
uint32_t CodeForPath(int error, const char* path);

}  // namespace qvmime::platform::posix
