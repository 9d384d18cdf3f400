// Content types from the registry: HKEY_CLASSES_ROOT\<extension>, value
// "Content Type" of type REG_SZ.
#include <windows.h>

#include "platform/content_type_registry.h"
#include "platform/win32/last_error_keeper.h"

namespace qvmime::platform {
namespace {

constexpr const char* kContentTypeValue = "Content Type";

}  // namespace

ContentTypeKey OpenContentTypeKey(const char* extension) {
    if (extension == nullptr) return kNoContentTypeKey;
    HKEY key = nullptr;
    const win32::LastErrorKeeper keep;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, extension, 0, KEY_READ, &key) != ERROR_SUCCESS) return kNoContentTypeKey;
    return reinterpret_cast<ContentTypeKey>(key);
}

bool ReadContentType(ContentTypeKey key, char* buffer, uint32_t size) {
    if (key == kNoContentTypeKey || buffer == nullptr || size == 0) return false;
    DWORD type = 0;
    DWORD bytes = size;
    const win32::LastErrorKeeper keep;
    if (RegQueryValueExA(reinterpret_cast<HKEY>(key), kContentTypeValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS) {
        return false;
    }
    if (type != REG_SZ) return false;
    // A stored value need not carry its terminator; one that fills the whole
    // buffer without it does not fit.
    if (bytes > 0 && buffer[bytes - 1] == '\0') return true;
    if (bytes >= size) return false;
    buffer[bytes] = '\0';
    return true;
}

void CloseContentTypeKey(ContentTypeKey key) {
    if (key == kNoContentTypeKey) return;
    const win32::LastErrorKeeper keep;
    RegCloseKey(reinterpret_cast<HKEY>(key));
}

}  // namespace qvmime::platform
