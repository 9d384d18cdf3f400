// The local time, read from the system by the platform files of the tool.
#ifndef QVMIME_TOOLS_QVMIME_PLATFORM_LOCAL_CLOCK_H
#define QVMIME_TOOLS_QVMIME_PLATFORM_LOCAL_CLOCK_H

#include <ctime>

namespace qvmime::tool {

// The local time now, and how far it is from UTC in minutes (east of UTC
// positive).
void ReadLocalClock(std::tm* local, long* offsetMinutes);

}  // namespace qvmime::tool

#endif
