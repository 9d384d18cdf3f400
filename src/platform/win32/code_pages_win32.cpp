// Code-page conversion of the Windows build: the system's calls, with no
// flags and no default-character override.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/last_error_keeper.h"

namespace qvmime::platform {

int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits) {
    const win32::LastErrorKeeper keep;
    const int n = MultiByteToWideChar(codePage, 0, src, srcLength, dst, dstUnits);
    return keep.Kept(n, n != 0);
}

int WideToMultiByte(uint32_t codePage, const WideChar* src, int srcLength, char* dst, int dstBytes) {
    const win32::LastErrorKeeper keep;
    const int n = WideCharToMultiByte(codePage, 0, src, srcLength, dst, dstBytes, nullptr, nullptr);
    return keep.Kept(n, n != 0);
}

bool IsKnownCodePage(uint32_t codePage) {
    if (codePage == kAnsiCodePage) return true;
    const win32::LastErrorKeeper keep;
    const bool known = IsValidCodePage(codePage) != 0;
    keep.Restore();
    return known;
}

}  // namespace qvmime::platform
