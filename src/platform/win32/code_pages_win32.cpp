// Code-page conversion of the Windows build: the system's calls, with no
// flags and no default-character override.
#include <windows.h>

#include "platform/platform.h"

namespace qvmime::platform {

int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits) {
    return MultiByteToWideChar(codePage, 0, src, srcLength, dst, dstUnits);
}

int WideToMultiByte(uint32_t codePage, const WideChar* src, int srcLength, char* dst, int dstBytes) {
    return WideCharToMultiByte(codePage, 0, src, srcLength, dst, dstBytes, nullptr, nullptr);
}

bool IsKnownCodePage(uint32_t codePage) {
    return codePage == kAnsiCodePage || IsValidCodePage(codePage) != 0;
}

}  // namespace qvmime::platform
