/* A translation unit that includes nothing but the library's header. It
 * declares names of its own that <windows.h> also declares, so that it stops
 * compiling the day the header pulls the system headers in again. */
#include "qvmime/qvmime.h"

typedef char BOOL;
typedef struct OwnHandle { int value; } HANDLE;
static const HANDLE kNoHandle = {0};

#if defined(_WINDOWS_) || defined(_WINDOWS_H) || defined(_INC_WINDOWS) || defined(_WINBASE_)
#error "qvmime.h brought the system headers in"
#endif

int RoundTripAlone(void);

/* The last-error value set and read through the header's own declarations,
 * and the code of a failing export read the same way. */
int RoundTripAlone(void) {
    BOOL fine = 1;
    QVMIMESetLastError(0x40EA0047u);
    if (QVMIMEGetLastError() != MIMELIB_S_PENDING) fine = 0;
    QVMIMEGetPartCount(0, 0);
    if (QVMIMEGetLastError() != QVMIME_ERROR_INVALID_HANDLE) fine = 0;
    return fine && kNoHandle.value == 0 ? 0 : 1;
}
