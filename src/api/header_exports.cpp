// Placeholder bodies until the entity lands.
#include "qvmime/qvmime.h"

#include "platform/platform.h"

namespace {
constexpr QVMIME_U32 kNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

using namespace qvmime;

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderCount(QVMIME_HANDLE entity, QVMIME_U32* count) {
    (void)entity;
    (void)count;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeader(QVMIME_HANDLE entity, QVMIME_U32 index, char* name, QVMIME_U32* nameLength, char* value, QVMIME_U32* valueLength) {
    (void)entity;
    (void)index;
    (void)name;
    (void)nameLength;
    (void)value;
    (void)valueLength;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderValue(QVMIME_HANDLE entity, QVMIME_U32 index, char* name, QVMIME_U32* nameLength, char* value, QVMIME_U32* valueLength) {
    (void)entity;
    (void)index;
    (void)name;
    (void)nameLength;
    (void)value;
    (void)valueLength;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderValueEx(QVMIME_HANDLE entity, const char* name, char* value, QVMIME_U32* valueLength) {
    (void)entity;
    (void)name;
    (void)value;
    (void)valueLength;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeader(QVMIME_HANDLE entity, const char* name, const char* value) {
    (void)entity;
    (void)name;
    (void)value;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamCount(QVMIME_HANDLE entity, QVMIME_U32 index, QVMIME_U32* count) {
    (void)entity;
    (void)index;
    (void)count;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamCountByName(QVMIME_HANDLE entity, const char* name, QVMIME_U32* count) {
    (void)entity;
    (void)name;
    (void)count;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamEx(QVMIME_HANDLE entity, QVMIME_U32 fieldIndex, QVMIME_U32 paramIndex, char* name, QVMIME_U32* nameLength, char* value, QVMIME_U32* valueLength, char* charset, QVMIME_U32* charsetLength, char* language, QVMIME_U32* languageLength) {
    (void)entity;
    (void)fieldIndex;
    (void)paramIndex;
    (void)name;
    (void)nameLength;
    (void)value;
    (void)valueLength;
    (void)charset;
    (void)charsetLength;
    (void)language;
    (void)languageLength;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParam(QVMIME_HANDLE entity, QVMIME_U32 fieldIndex, QVMIME_U32 paramIndex, char* name, QVMIME_U32* nameLength, char* value, QVMIME_U32* valueLength) {
    (void)entity;
    (void)fieldIndex;
    (void)paramIndex;
    (void)name;
    (void)nameLength;
    (void)value;
    (void)valueLength;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamValueEx(QVMIME_HANDLE entity, const char* field, const char* parameter, char* value, QVMIME_U32* valueLength, char* charset, QVMIME_U32* charsetLength, char* language, QVMIME_U32* languageLength) {
    (void)entity;
    (void)field;
    (void)parameter;
    (void)value;
    (void)valueLength;
    (void)charset;
    (void)charsetLength;
    (void)language;
    (void)languageLength;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamValue(QVMIME_HANDLE entity, const char* field, const char* parameter, char* value, QVMIME_U32* valueLength) {
    (void)entity;
    (void)field;
    (void)parameter;
    (void)value;
    (void)valueLength;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeaderParamEx(QVMIME_HANDLE entity, const char* field, const char* parameter, const char* value, const char* charset, const char* language) {
    (void)entity;
    (void)field;
    (void)parameter;
    (void)value;
    (void)charset;
    (void)language;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeaderParam(QVMIME_HANDLE entity, const char* field, const char* parameter, const char* value) {
    (void)entity;
    (void)field;
    (void)parameter;
    (void)value;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

}  // extern "C"
