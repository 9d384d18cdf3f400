// The platform's code-page conversions in the shape of the system calls they
// stand for: the count written (or needed), 0 when the conversion fails,
// with its code in *code when asked for.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvmime::testing {

inline int ToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits,
                  uint32_t* code = nullptr) {
    int units = 0;
    const uint32_t result = platform::MultiByteToWide(codePage, src, srcLength, dst, dstUnits, &units);
    if (code != nullptr) *code = result;
    return result == 0 ? units : 0;
}

inline int ToNarrow(uint32_t codePage, const WideChar* src, int srcLength, char* dst, int dstBytes,
                    uint32_t* code = nullptr) {
    int bytes = 0;
    const uint32_t result = platform::WideToMultiByte(codePage, src, srcLength, dst, dstBytes, &bytes);
    if (code != nullptr) *code = result;
    return result == 0 ? bytes : 0;
}

}  // namespace qvmime::testing
