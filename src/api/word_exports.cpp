// The encoded-word exports.
#include "api/export_guard.h"
#include "api/last_error_keeper.h"
#include "api/out_buffer.h"
#include "headers/header_syntax.h"
#include "qvmime/qvmime.h"
#include "words/encoded_word_decoder.h"
#include "words/encoded_word_encoder.h"

using namespace qvmime;
using namespace qvmime::api;

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEEncodeEncodedWord(const char* text, const char* charset, QVMIME_U32 encoding,
                                                char* out, QVMIME_U32* length) {
    return RunGuarded(0, kOutOfMemory, [&] {
        // The character set stands between "=?" and "?" of the word: it must
        // be a token (or empty), so that it cannot end the word or the line.
        if (charset != nullptr && charset[0] != '\0' && !IsToken(charset)) {
            return Fail(QVMIME_ERROR_INVALID_PARAMETER);
        }
        const HeapString word = EncodeEncodedWord(text, charset, encoding);
        // A null word means that the encoder refused its input. A word that is empty but not null
        // would pass and come out as length 0.
        if (word.IsNull()) return Fail(QVMIME_ERROR_INVALID_PARAMETER);
        uint32_t error = 0;
        if (!CopyStringOut(word, out, length, error)) return Fail(error);
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeEncodedWords(const char* text, QVMIME_WCHAR* out, QVMIME_U32* length) {
    return RunGuarded(0, kOutOfMemory, [&] {
        // The keeper must be made before the decoding, which may change the last-error value. It
        // is restored only on success; the failures below leave their own code.
        const LastErrorKeeper keeper;
        const WideHeapString decoded = DecodeEncodedWords(text);
        // This refuses an empty result as well as a null one, so text that decodes to nothing
        // fails.
        if (decoded.IsEmpty()) return Fail(QVMIME_ERROR_INVALID_PARAMETER);
        uint32_t error = 0;
        // The length counts 16-bit characters, not bytes: a result of 5 characters needs *length
        // 6, which is 12 bytes.
        if (!CopyWideStringOut(decoded, reinterpret_cast<WideChar*>(out), length, error)) return Fail(error);
        return keeper.Succeed();
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEContainsEncodedWords(const char* text) {
    // A plain "no" also sets the last-error value, so that code does not prove a bad argument.
    return ContainsEncodedWords(text) ? 1 : Fail(QVMIME_ERROR_INVALID_PARAMETER);
}

}  // extern "C"
