// The encoded-word exports.
#include "api/out_buffer.h"
#include "qvmime/qvmime.h"
#include "words/encoded_word_decoder.h"
#include "words/encoded_word_encoder.h"

using namespace qvmime;

extern "C" QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEEncodeEncodedWord(const char* text, const char* charset,
                                                                      QVMIME_U32 encoding, char* out,
                                                                      QVMIME_U32* length) {
    try {
        const HeapString word = EncodeEncodedWord(text, charset, encoding);
        if (word.IsNull()) {
            platform::SetLastErrorValue(QVMIME_ERROR_INVALID_PARAMETER);
            return 0;
        }
        uint32_t error = 0;
        if (!CopyStringOut(word, out, length, &error)) {
            platform::SetLastErrorValue(error);
            return 0;
        }
        return 1;
    } catch (...) {
        platform::SetLastErrorValue(QVMIME_ERROR_OUTOFMEMORY);
        return 0;
    }
}

extern "C" QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDecodeEncodedWords(const char* text, QVMIME_WCHAR* out,
                                                                       QVMIME_U32* length) {
    try {
        const WideHeapString decoded = DecodeEncodedWords(text);
        if (decoded.IsEmpty()) {
            platform::SetLastErrorValue(QVMIME_ERROR_INVALID_PARAMETER);
            return 0;
        }
        uint32_t error = 0;
        if (!CopyWideStringOut(decoded, reinterpret_cast<WideChar*>(out), length, &error)) {
            platform::SetLastErrorValue(error);
            return 0;
        }
        return 1;
    } catch (...) {
        platform::SetLastErrorValue(QVMIME_ERROR_OUTOFMEMORY);
        return 0;
    }
}

extern "C" QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEContainsEncodedWords(const char* text) {
    if (ContainsEncodedWords(text)) return 1;
    platform::SetLastErrorValue(QVMIME_ERROR_INVALID_PARAMETER);
    return 0;
}
