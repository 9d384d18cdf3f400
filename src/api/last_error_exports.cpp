// The last-error value of the calling thread. On Windows the header reads
// and sets the system's own value inline; the Linux library exports the two
// accessors over its thread-local stand-in.
#include "qvmime/qvmime.h"

#include "platform/platform.h"

#ifndef _WIN32
extern "C" {

QVMIME_U32 QVMIME_CALL QVMIMEGetLastError(void) {
    return qvmime::platform::GetLastErrorValue();
}

void QVMIME_CALL QVMIMESetLastError(QVMIME_U32 code) {
    qvmime::platform::SetLastErrorValue(code);
}

}  // extern "C"
#endif
