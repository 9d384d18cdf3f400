// Paths of the Linux build: 16-bit paths become UTF-8 for the system calls.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qvmime::platform::posix {

// The UTF-8 form of a NUL-terminated 16-bit path (empty for null).
std::string NarrowPath(const WideChar* path);
// The 16-bit form of a UTF-8 name.
std::u16string WidePath(const std::string& path);

}  // namespace qvmime::platform::posix
