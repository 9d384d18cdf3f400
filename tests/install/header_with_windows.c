/* The library's header next to the system's in the same translation unit
 * (on Windows): its last-error accessors read and set the very value that
 * GetLastError and SetLastError see. Links with header_alone.c, which
 * includes the library's header only. */
#include "qvmime/qvmime.h"
#ifdef _WIN32
#include <windows.h>
#endif
#include <stdio.h>

int RoundTripAlone(void);

int main(void) {
    int failures = RoundTripAlone();
#ifdef _WIN32
    SetLastError(ERROR_MORE_DATA);
    if (QVMIMEGetLastError() != QVMIME_ERROR_MORE_DATA) failures += 1;
    QVMIMESetLastError(QVMIME_ERROR_OPEN_FAILED);
    if (GetLastError() != ERROR_OPEN_FAILED) failures += 1;
#endif
    if (failures != 0) fprintf(stderr, "%d checks of the last-error value failed\n", failures);
    return failures == 0 ? 0 : 1;
}
