// Placeholder bodies until the entity lands.
#include "qvmime/qvmime.h"

#include "platform/platform.h"

namespace {
constexpr QVMIME_U32 kNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

using namespace qvmime;

extern "C" {

QVMIME_STREAM QVMIME_CALL QVMIMEDecodeMessageFromStream(QVMIME_HANDLE entity) {
    (void)entity;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_U32 QVMIME_CALL QVMIMEWriteStream(QVMIME_STREAM stream, const void* data, QVMIME_U32 length, QVMIME_U32 end) {
    (void)stream;
    (void)data;
    (void)length;
    (void)end;
    return kNotImplemented;
}

void QVMIME_CALL QVMIMEReleaseStream(QVMIME_STREAM stream) {
    (void)stream;
    platform::SetLastErrorValue(kNotImplemented);
}

}  // extern "C"
