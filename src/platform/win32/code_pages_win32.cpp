// Code-page conversion of the Windows build: the system's calls, with no
// flags and no default-character override. For the ISO-2022, EUC, HZ and
// GB18030 forms that a system lacks (Wine has none of them), the library
// rewrites the text into the code page that holds its characters.
#include <windows.h>

#include <cstddef>

#include "platform/derived_code_pages.h"
#include "platform/platform.h"
#include "platform/win32/charset_answer_cache.h"
#include "platform/win32/last_error_keeper.h"

namespace qvmime::platform {
namespace {

// Code pages that the system has no table for, remembered for the life of
// the process once a conversion failed on one: asking the system about such
// a code page is slow (Wine looks for a table file on every call), and the
// encoded words of one message may name it thousands of times. Only the
// character-set catalogues lead to code pages, so few are ever remembered.
constexpr size_t kRememberedLackingCodePages = 64;
constinit win32::CharsetAnswerCache<uint32_t, bool, kRememberedLackingCodePages> lackingCodePages;

bool KnownToBeLacking(uint32_t codePage) {
    win32::CachedAnswer<bool> answer{};
    return lackingCodePages.Find(codePage, &answer);
}

// After a conversion failed with 87: whether it was the code page that the
// system lacks (and not an argument), remembered if so.
bool FoundLacking(uint32_t codePage) {
    if (GetLastError() != ERROR_INVALID_PARAMETER || IsValidCodePage(codePage) != 0) return false;
    lackingCodePages.Remember(codePage, win32::CachedAnswer<bool>{true, true});
    return true;
}

}  // namespace

int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits) {
    const win32::LastErrorKeeper keep;
    bool lacking = codePage != kAnsiCodePage && KnownToBeLacking(codePage);
    int n = 0;
    if (!lacking) {
        n = MultiByteToWideChar(codePage, 0, src, srcLength, dst, dstUnits);
        if (n != 0 || codePage == kAnsiCodePage) return keep.Kept(n, n != 0);
        const DWORD failure = GetLastError();
        lacking = FoundLacking(codePage);
        SetLastError(failure);
    }
    if (!lacking) return 0;
    if (FindDerivedCodePage(codePage) != nullptr) {
        n = DerivedMultiByteToWide(codePage, src, srcLength, dst, dstUnits);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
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
