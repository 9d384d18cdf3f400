// The doors' side of the interface conventions: out texts by the
// out-buffer convention, and the last-error value.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "qvmime/qvmime.h"

namespace qvmime::util {

// Copies a text (which may hold zero bytes) by the out-buffer convention.
// Returns 0, 87 for a null length, 234 for a short buffer (filled with the
// first *length - 1 units and a NUL). 0 when the text does not fit the
// interface's 32-bit sizes: 14.
uint32_t CopyOutText(const std::string& text, char* buffer, QVMIME_U32* length);
uint32_t CopyOutText(const std::u16string& text, QVMIME_WCHAR* buffer, QVMIME_U32* length);

// Runs the body of an export: its code becomes the result (1 for 0, else 0
// with the code in the last-error value, which a success leaves as the
// caller had it); memory running out becomes 14 and no exception leaves.
template <typename Body>
QVMIME_BOOL RunExport(Body&& body) noexcept {
    QVMIME_U32 callersCode = QVMIMEGetLastError();
    uint32_t code;
    try {
        code = body();
    } catch (const std::bad_alloc&) {
        code = QVMIME_ERROR_OUTOFMEMORY;
    } catch (...) {
        code = QVMIME_ERROR_INVALID_PARAMETER;
    }
    QVMIMESetLastError(code == 0 ? callersCode : code);
    return code == 0 ? 1 : 0;
}

}  // namespace qvmime::util
