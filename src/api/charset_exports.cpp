// The character-set export.
#include "api/export_guard.h"
#include "api/last_error_keeper.h"
#include "api/out_buffer.h"
#include "headers/charset_table.h"
#include "qvmime/qvmime.h"

using namespace qvmime;
using namespace qvmime::api;

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEConvertCharsetToString(QVMIME_U32 codePage, char* buffer, QVMIME_U32* length) {
    return RunGuarded(0, kOutOfMemory, [&] {
        const LastErrorKeeper keeper;
        HeapString name;
        // An unknown code page fails before buffer and length are used. The keeper is made ahead
        // of this lookup so that Succeed can give back the last-error value the caller had on
        // entry.
        if (!CodePageToCharset(codePage, name)) return Fail(MIMELIB_E_NO_CHARSET);
        uint32_t error = 0;
        if (!CopyStringOut(name, buffer, length, error)) return Fail(error);
        return keeper.Succeed();
    });
}

}  // extern "C"
