// The content-type, encoding-choice and header-check exports.
#include "api/export_guard.h"
#include "api/last_error_keeper.h"
#include "policy/mime_header_check.h"
#include "policy/mime_registry.h"
#include "api/out_buffer.h"
#include "qvmime/qvmime.h"

using namespace qvmime;
using namespace qvmime::api;

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEDetermineContentType(const char* fileName, char* buffer, QVMIME_U32* length) {
    return RunGuarded(0, kOutOfMemory, [&] {
        const LastErrorKeeper keeper;
        HeapString contentType;
        // No content type for the name is a failure of its own, reported before the caller's
        // buffer and length are used.
        if (!ContentTypeOfFileName(fileName, contentType)) return Fail(QVMIME_ERROR_FILE_NOT_FOUND);
        uint32_t error = 0;
        if (!CopyStringOut(contentType, buffer, length, error)) return Fail(error);
        return keeper.Succeed();
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEDetermineBestEncoding(const char* fileName, void* /*reserved*/, char* buffer,
                                                    QVMIME_U32* length) {
    return RunGuarded(0, kOutOfMemory, [&] {
        const LastErrorKeeper keeper;
        // Unlike the content type, the encoding has no "not found" result, so apart from an
        // exception only the copy to the caller can fail.
        const HeapString encoding = BestEncodingOfFileName(fileName);
        uint32_t error = 0;
        if (!CopyStringOut(encoding, buffer, length, error)) return Fail(error);
        return keeper.Succeed();
    });
}

// decided is written only when the check reached a decision, and then as 1; it is never set to 0.
// A caller must clear it beforehand to tell a definite 0 result from an undecided one. The
// last-error value is not set here.
QVMIME_BOOL QVMIME_CALL QVMIMEIsValidMIME(const void* data, QVMIME_U32 length, QVMIME_U32* decided) {
    bool wasDecided = false;
    const bool looksLikeHeader = LooksLikeMimeHeader(data, length, &wasDecided);
    if (wasDecided && decided != nullptr) *decided = 1;
    return looksLikeHeader ? 1 : 0;
}

}  // extern "C"
