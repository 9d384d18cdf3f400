/*
 * Converts paths in two calls each way: the first, without a buffer, asks for the size, the second
 * fills a string of that size. A failed conversion yields an empty string, just as an empty path
 * does.
 */
#include "platform/posix/path_text.h"

namespace qvmime::platform::posix {

std::string NarrowPath(const WideChar* path) {
    if (path == nullptr) return std::string();
    int size = 0;
    if (WideToMultiByte(kAnsiCodePage, path, -1, nullptr, 0, &size) != 0 || size <= 0) return std::string();
    std::string narrow(static_cast<size_t>(size), '\0');
    if (WideToMultiByte(kAnsiCodePage, path, -1, narrow.data(), size, &size) != 0) return std::string();
    // The length -1 makes size include the closing NUL: "/tmp" reports 5 and is cut to 4.
    narrow.resize(static_cast<size_t>(size - 1));
    return narrow;
}

std::u16string WidePath(const std::string& path) {
    int size = 0;
    if (MultiByteToWide(kAnsiCodePage, path.c_str(), -1, nullptr, 0, &size) != 0 || size <= 0) {
        return std::u16string();
    }
    std::u16string wide(static_cast<size_t>(size), u'\0');
    if (MultiByteToWide(kAnsiCodePage, path.c_str(), -1, wide.data(), size, &size) != 0) return std::u16string();
    wide.resize(static_cast<size_t>(size - 1));
    return wide;
}

}  // namespace qvmime::platform::posix
