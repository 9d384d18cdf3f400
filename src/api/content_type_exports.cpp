// The content-type, encoding-choice and header-check exports.
#include "api/mime_header_check.h"
#include "api/mime_registry.h"
#include "api/out_buffer.h"
#include "qvmime/qvmime.h"

using namespace qvmime;

extern "C" QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDetermineContentType(const char* fileName, char* buffer,
                                                                         QVMIME_U32* length) {
    try {
        HeapString contentType;
        if (!ContentTypeOfFileName(fileName, contentType)) {
            platform::SetLastErrorValue(QVMIME_ERROR_FILE_NOT_FOUND);
            return 0;
        }
        uint32_t error = 0;
        if (!CopyStringOut(contentType, buffer, length, &error)) {
            platform::SetLastErrorValue(error);
            return 0;
        }
        return 1;
    } catch (...) {
        platform::SetLastErrorValue(QVMIME_ERROR_OUTOFMEMORY);
        return 0;
    }
}

extern "C" QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDetermineBestEncoding(const char* fileName, void* /*reserved*/,
                                                                          char* buffer, QVMIME_U32* length) {
    try {
        const HeapString encoding = BestEncodingOfFileName(fileName);
        uint32_t error = 0;
        if (!CopyStringOut(encoding, buffer, length, &error)) {
            platform::SetLastErrorValue(error);
            return 0;
        }
        return 1;
    } catch (...) {
        platform::SetLastErrorValue(QVMIME_ERROR_OUTOFMEMORY);
        return 0;
    }
}

extern "C" QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEIsValidMIME(const void* data, QVMIME_U32 length,
                                                                QVMIME_U32* decided) {
    bool wasDecided = false;
    const bool looksLikeHeader = LooksLikeMimeHeader(data, length, &wasDecided);
    if (wasDecided && decided != nullptr) *decided = 1;
    return looksLikeHeader ? 1 : 0;
}
