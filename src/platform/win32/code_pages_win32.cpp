// Code-page conversion of the Windows build: the system's calls, with no
// flags and no default-character override. For the ISO-2022, EUC, HZ and
// GB18030 forms that a system lacks (Wine has none of them), the library
// rewrites the text into the code page that holds its characters.
#include <windows.h>

#include <cstddef>

#include "base/result_codes.h"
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

// After a conversion failed: whether it was the code page that the system
// lacks (the failure was 87, and not for an argument), remembered if so.
bool FoundLacking(uint32_t codePage, uint32_t failure) {
    if (failure != codes::kInvalidParameter || IsValidCodePage(codePage) != 0) return false;
    lackingCodePages.Remember(codePage, win32::CachedAnswer<bool>{true, true});
    return true;
}

}  // namespace

uint32_t MultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits, int* units) {
    const win32::LastErrorKeeper keep;
    if (codePage == kAnsiCodePage || !KnownToBeLacking(codePage)) {
        const int n = MultiByteToWideChar(codePage, 0, src, srcLength, dst, dstUnits);
        if (n != 0) {
            *units = n;
            return 0;
        }
        const uint32_t failure = win32::LastErrorKeeper::Failure(codes::kInvalidParameter);
        if (codePage == kAnsiCodePage || !FoundLacking(codePage, failure)) return failure;
    }
    if (FindDerivedCodePage(codePage) == nullptr) return codes::kInvalidParameter;
    return DerivedMultiByteToWide(codePage, src, srcLength, dst, dstUnits, units);
}

uint32_t WideToMultiByte(uint32_t codePage, const WideChar* src, int srcLength, char* dst, int dstBytes, int* bytes) {
    const win32::LastErrorKeeper keep;
    const int n = WideCharToMultiByte(codePage, 0, src, srcLength, dst, dstBytes, nullptr, nullptr);
    if (n == 0) return win32::LastErrorKeeper::Failure(codes::kInvalidParameter);
    *bytes = n;
    return 0;
}

bool IsKnownCodePage(uint32_t codePage) {
    if (codePage == kAnsiCodePage) return true;
    const win32::LastErrorKeeper keep;
    return IsValidCodePage(codePage) != 0;
}

}  // namespace qvmime::platform
