/*
 * Both overloads share one template, which answers a size query, cuts the text to a short buffer
 * or copies it whole. Lengths count units, not bytes, and include the closing NUL.
 */
#include "out_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qvmime::util {
namespace {

template <typename Unit, typename Text>
uint32_t CopyUnits(const Text& text, Unit* buffer, QVMIME_U32* length) {
    if (length == nullptr) return QVMIME_ERROR_INVALID_PARAMETER;
    // The maximum itself is refused too: adding 1 for the NUL would wrap to 0.
    if (text.size() >= std::numeric_limits<QVMIME_U32>::max()) return QVMIME_ERROR_OUTOFMEMORY;
    QVMIME_U32 required = text.empty() ? 0 : static_cast<QVMIME_U32>(text.size() + 1);
    if (required == 0) {
        *length = 0;
        return 0;
    }
    if (buffer == nullptr || *length == 0) {
        *length = required;
        return 0;
    }
    if (*length < required) {
        // *length is at least 1 here, so this cannot wrap: for "abcd" and *length 3, "ab" and a
        // NUL are written and *length stays 3.
        size_t kept = *length - 1u;
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept), buffer);
        buffer[kept] = 0;
        return QVMIME_ERROR_MORE_DATA;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    *length = required;
    return 0;
}

}  // namespace

uint32_t CopyOutText(const std::string& text, char* buffer, QVMIME_U32* length) {
    return CopyUnits(text, buffer, length);
}

uint32_t CopyOutText(const std::u16string& text, QVMIME_WCHAR* buffer, QVMIME_U32* length) {
    return CopyUnits(text, buffer, length);
}

}  // namespace qvmime::util
