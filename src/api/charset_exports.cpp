// The character-set export.
#include "api/out_buffer.h"
#include "headers/charset_table.h"
#include "qvmime/qvmime.h"

using namespace qvmime;

extern "C" QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEConvertCharsetToString(QVMIME_U32 codePage, char* buffer,
                                                                           QVMIME_U32* length) {
    try {
        HeapString name;
        if (!CodePageToCharset(codePage, name)) {
            platform::SetLastErrorValue(MIMELIB_E_NO_CHARSET);
            return 0;
        }
        uint32_t error = 0;
        if (!CopyStringOut(name, buffer, length, &error)) {
            platform::SetLastErrorValue(error);
            return 0;
        }
        return 1;
    } catch (...) {
        platform::SetLastErrorValue(QVMIME_ERROR_OUTOFMEMORY);
        return 0;
    }
}
