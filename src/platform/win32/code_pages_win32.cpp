// Code-page conversion of the Windows build: the system's calls, with no
// flags and no default-character override. For the ISO-2022, EUC and HZ
// forms that a system lacks (Wine has none of them), the library rewrites
// the text into the code page that holds its characters.
#include <windows.h>

#include <array>
#include <cstddef>

#include "platform/derived_code_pages.h"
#include "platform/platform.h"
#include "platform/win32/last_error_keeper.h"

namespace qvmime::platform {
namespace {

constexpr size_t kMostDerivedCodePages = 16;

// Which of the code pages that the library can also convert itself the
// system lacks, asked once per process: asking the system about a code page
// it lacks is slow (Wine looks for a table file on every call).
class LackingCodePages {
public:
    LackingCodePages() {
        for (const DerivedCodePage& entry : DerivedCodePages()) {
            if (count_ < lacking_.size() && IsValidCodePage(entry.codePage) == 0) lacking_[count_++] = entry.codePage;
        }
    }
    bool Contains(uint32_t codePage) const {
        for (size_t i = 0; i < count_; ++i) {
            if (lacking_[i] == codePage) return true;
        }
        return false;
    }

private:
    std::array<uint32_t, kMostDerivedCodePages> lacking_{};
    size_t count_ = 0;
};

bool SystemLacks(uint32_t codePage) {
    if (FindDerivedCodePage(codePage) == nullptr) return false;
    const win32::LastErrorKeeper keep;
    static const LackingCodePages lacking;
    keep.Restore();
    return lacking.Contains(codePage);
}

}  // namespace

int MultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits) {
    const win32::LastErrorKeeper keep;
    const int n = SystemLacks(codePage) ? DerivedMultiByteToWide(codePage, src, srcLength, dst, dstUnits)
                                        : MultiByteToWideChar(codePage, 0, src, srcLength, dst, dstUnits);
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
