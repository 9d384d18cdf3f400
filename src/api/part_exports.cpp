// Placeholder bodies until the entity lands.
#include "qvmime/qvmime.h"

#include "platform/platform.h"

namespace {
constexpr QVMIME_U32 kNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

using namespace qvmime;

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEGetPartCount(QVMIME_HANDLE entity, QVMIME_U32* count) {
    (void)entity;
    (void)count;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEAddPartFromFile(QVMIME_HANDLE entity, const char* path) {
    (void)entity;
    (void)path;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEAddPartFromBuffer(QVMIME_HANDLE entity, const void* data, QVMIME_U32 length) {
    (void)entity;
    (void)data;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_STREAM QVMIME_CALL QVMIMEAddPartFromStream(QVMIME_HANDLE entity) {
    (void)entity;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEAddPart(QVMIME_HANDLE entity, QVMIME_HANDLE part) {
    (void)entity;
    (void)part;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_HANDLE QVMIME_CALL QVMIMEGetPartEx(QVMIME_HANDLE entity, QVMIME_U32 index) {
    (void)entity;
    (void)index;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetPartToFile(QVMIME_HANDLE entity, char* path) {
    (void)entity;
    (void)path;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetPartToBuffer(QVMIME_HANDLE entity, void* buffer, QVMIME_U32* length) {
    (void)entity;
    (void)buffer;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetPart(QVMIME_HANDLE entity, QVMIME_U32 index, char* name, QVMIME_U32* nameLength, QVMIME_U32* isMultipart, char* type, QVMIME_U32* typeLength, char* subtype, QVMIME_U32* subtypeLength) {
    (void)entity;
    (void)index;
    (void)name;
    (void)nameLength;
    (void)isMultipart;
    (void)type;
    (void)typeLength;
    (void)subtype;
    (void)subtypeLength;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

}  // extern "C"
