// Placeholder bodies until the entity lands.
#include "qvmime/qvmime.h"

#include "platform/platform.h"

namespace {
constexpr QVMIME_U32 kNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

using namespace qvmime;

extern "C" {

QVMIME_HANDLE QVMIME_CALL QVMIMECreate(void) {
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

void QVMIME_CALL QVMIMERelease(QVMIME_HANDLE entity) {
    (void)entity;
    platform::SetLastErrorValue(kNotImplemented);
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetCustomData(QVMIME_HANDLE entity, QVMIME_U32* value) {
    (void)entity;
    (void)value;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMESetCustomData(QVMIME_HANDLE entity, QVMIME_U32 value) {
    (void)entity;
    (void)value;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMESetDecodeParam(QVMIME_HANDLE entity, QVMIME_U32 parameter) {
    (void)entity;
    (void)parameter;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetDecodeParam(QVMIME_HANDLE entity, QVMIME_U32 parameter, void* reserved, QVMIME_BYTE* buffer, QVMIME_U32* length) {
    (void)entity;
    (void)parameter;
    (void)reserved;
    (void)buffer;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

}  // extern "C"
