// Placeholders for the content-type, encoding-choice and encoded-word exports
// until their implementations land: each fails with 120.
#include "qvmime/qvmime.h"

#include "platform/platform.h"

namespace {
constexpr QVMIME_U32 kNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

using namespace qvmime;

extern "C" {

// No argument is read or written, so *length and the buffer keep what the caller put there. The
// result must be checked before either is used.
QVMIME_BOOL QVMIME_CALL QVMIMEDetermineContentType(const char* fileName, char* buffer, QVMIME_U32* length) {
    (void)fileName;
    (void)buffer;
    (void)length;
    // The code goes into the calling thread's last-error value, the only thing these functions
    // change. Nothing here allocates or touches an entity, so no guard is needed around it.
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEDetermineBestEncoding(const char* fileName, void* reserved, char* buffer, QVMIME_U32* length) {
    (void)fileName;
    (void)reserved;
    (void)buffer;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

// A 0 from here is no verdict on the data, and *decided stays unset; only the last-error value
// shows that nothing was examined.
QVMIME_BOOL QVMIME_CALL QVMIMEIsValidMIME(const void* data, QVMIME_U32 length, QVMIME_U32* decided) {
    (void)data;
    (void)length;
    (void)decided;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEConvertCharsetToString(QVMIME_U32 codePage, char* buffer, QVMIME_U32* length) {
    (void)codePage;
    (void)buffer;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEEncodeEncodedWord(const char* text, const char* charset, QVMIME_U32 encoding, char* out, QVMIME_U32* length) {
    (void)text;
    (void)charset;
    (void)encoding;
    (void)out;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeEncodedWords(const char* text, QVMIME_WCHAR* out, QVMIME_U32* length) {
    (void)text;
    (void)out;
    (void)length;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

// Here too 0 does not mean that the text has no encoded words.
QVMIME_BOOL QVMIME_CALL QVMIMEContainsEncodedWords(const char* text) {
    (void)text;
    platform::SetLastErrorValue(kNotImplemented);
    return 0;
}

}  // extern "C"
