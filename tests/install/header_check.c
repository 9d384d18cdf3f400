/* Compiled as C89 and as C++ with every warning an error: the public header
 * must stand on its own in both languages. */
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"

static QVMIME_U32 QVMIME_CALL IgnoreWrite(void* context, QVMIME_HANDLE entity, const QVMIME_BYTE* data,
                                          QVMIME_U32 length, QVMIME_U32 end) {
    (void)context;
    (void)entity;
    (void)data;
    (void)length;
    (void)end;
    return 0;
}

int EncodeNothing(void);

int EncodeNothing(void) {
    MIMEEncodeCallbacks callbacks;
    MIMEDecodeCallbacks decode;
    QVMIME_HANDLE entity;
    callbacks.reserved = 0;
    callbacks.write = IgnoreWrite;
    callbacks.context = 0;
    decode.reserved = 0;
    decode.onEntity = 0;
    decode.onOpenPart = 0;
    decode.onWrite = IgnoreWrite;
    decode.context = 0;
    entity = QVMIMECreate();
    if (!QVMIMEDecodeMessageToStream(entity, &decode)) return (int)QVMIMEGetLastError();
    if (!QVMIMEEncodeMessageToStream(entity, &callbacks)) return (int)QVMIMEGetLastError();
    QVMIMERelease(entity);
    return 0;
}
