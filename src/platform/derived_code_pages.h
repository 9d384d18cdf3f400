// Code pages whose text is the characters of another code page in another
// byte form: the ISO-2022 forms of Japanese and Korean, EUC-JP, HZ, and the
// names under which EUC-KR, EUC-CN and logical Hebrew are the plain tables
// of 949, 936 and 28598, GB18030 as far as GBK (936) holds it, and the
// Japanese and Korean auto-detection code pages, which take whichever form
// the text is in. UTF-16 as bytes (1200, 1201) is converted here too: the
// system converts it only through its character-set service. Windows decodes these by rewriting the bytes into
// the form of that base code page and converting them with its table, which
// is how its ISO-2022-JP and EUC-JP keep the NEC and IBM extension rows
// (the circled digits, Roman numerals and "No." sign of real Japanese mail).
// The library does the same where the system has no conversion of its own
// for such a code page: on Linux for all of them but GB18030, which iconv
// converts whole, and on Windows where the system lacks one (Wine has none
// of them).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvmime::platform {

struct DerivedCodePage {
    uint32_t codePage;
    uint32_t base;  // the code page whose table converts the rewritten text
    // False where the rewriting covers only part of the code page (GB18030's
    // four-byte forms of characters that GBK lacks, apart from those beyond
    // the 16-bit range, give U+FFFD): such a one stands in only where the
    // system has no conversion of the code page at all.
    bool whole;
};

// The entry of the code page, or null when it is not one of these.
const DerivedCodePage* FindDerivedCodePage(uint32_t codePage);

// MultiByteToWide for a code page that FindDerivedCodePage knows, through the
// base code page's own conversion, with the same contract: srcLength -1 for
// a terminated text (its result ends in one terminator), dstUnits 0 asks for
// the size, 0 or the code returned (a too small output fails with 122, an
// unknown code page or a bad argument with 87). A byte sequence the form does not allow becomes
// U+FFFD.
[[nodiscard]] uint32_t DerivedMultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst,
                                              int dstUnits, int* units);

}  // namespace qvmime::platform
