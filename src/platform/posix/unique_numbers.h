// Where the Linux temporary-name search starts. Normally it varies with the
// clock, the process and a counter; tests fix it to meet a clash on purpose.
#pragma once

#include <cstdint>

namespace qvmime::platform::posix {

// From now on every search starts at number (1 to 0xFFFF); 0 returns to the
// varying start.
void FixFirstUniqueNumber(uint32_t number);

}  // namespace qvmime::platform::posix
