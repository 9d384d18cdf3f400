// The Linux exports of the thread's last-error value. On Windows the public
// header maps both names to the system's own calls, so nothing is built here.
#ifndef _WIN32

#include "platform/platform.h"
#include "qvmime/qvmime.h"

extern "C" {

QVMIME_API QVMIME_U32 QVMIME_CALL QVMIMEGetLastError(void) { return qvmime::platform::GetLastErrorValue(); }

QVMIME_API void QVMIME_CALL QVMIMESetLastError(QVMIME_U32 code) { qvmime::platform::SetLastErrorValue(code); }

}  // extern "C"

#endif  // _WIN32
