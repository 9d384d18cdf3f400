// Placeholder bodies until the entity lands.
#include "qvmime/qvmime.h"

#include "platform/platform.h"

namespace {
constexpr QVMIME_U32 kNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

using namespace qvmime;

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToFile(QVMIME_HANDLE entity, const char* path) {
    (void)entity;
    (void)path;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToBuffer(QVMIME_HANDLE entity, void* buffer, QVMIME_U32* length) {
    (void)entity;
    (void)buffer;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToStream(QVMIME_HANDLE entity, const MIMEEncodeCallbacks* callbacks) {
    (void)entity;
    (void)callbacks;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToFile(QVMIME_HANDLE entity, const char* folder) {
    (void)entity;
    (void)folder;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToBuffer(QVMIME_HANDLE entity) {
    (void)entity;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToStream(QVMIME_HANDLE entity, const MIMEDecodeCallbacks* callbacks) {
    (void)entity;
    (void)callbacks;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageFromFile(QVMIME_HANDLE entity, const char* path) {
    (void)entity;
    (void)path;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageFromBuffer(QVMIME_HANDLE entity, const void* data, QVMIME_U32 length) {
    (void)entity;
    (void)data;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessage(QVMIME_HANDLE entity, const char* source, const char* folder, QVMIME_U32* partCount, QVMIME_U32* headerCount) {
    (void)entity;
    (void)source;
    (void)folder;
    (void)partCount;
    (void)headerCount;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

}  // extern "C"
