// The media-type table in the format of /etc/mime.types: one content type a
// line followed by its extensions (without "."), separated by white space;
// "#" starts a comment. The first line that lists an extension wins.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "platform/content_type_registry.h"

namespace qvmime::platform {
namespace {

constexpr const char* kTableVariable = "QVMIME_MIME_TYPES";
constexpr const char* kSystemTable = "/etc/mime.types";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameExtension(const std::string& listed, const char* wanted) {
    size_t i = 0;
    for (; i < listed.size() && wanted[i] != '\0'; ++i) {
        if (FoldAscii(listed[i]) != FoldAscii(wanted[i])) return false;
    }
    return i == listed.size() && wanted[i] == '\0';
}

// The content type listed for the extension (without its "."), or empty.
std::string LookUp(const char* extension) {
    const char* path = std::getenv(kTableVariable);
    if (path == nullptr || *path == '\0') path = kSystemTable;
    std::ifstream table(path);
    std::string line;
    while (std::getline(table, line)) {
        const size_t comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        std::istringstream fields(line);
        std::string type;
        if (!(fields >> type)) continue;
        std::string listed;
        while (fields >> listed) {
            if (SameExtension(listed, extension)) return type;
        }
    }
    return {};
}

}  // namespace

ContentTypeKey OpenContentTypeKey(const char* extension) {
    if (extension == nullptr || extension[0] != '.' || extension[1] == '\0') return kNoContentTypeKey;
    try {
        const std::string type = LookUp(extension + 1);
        if (type.empty()) return kNoContentTypeKey;
        char* key = new (std::nothrow) char[type.size() + 1];
        if (key == nullptr) return kNoContentTypeKey;
        std::memcpy(key, type.c_str(), type.size() + 1);
        return reinterpret_cast<ContentTypeKey>(key);
    } catch (...) {
        return kNoContentTypeKey;
    }
}

bool ReadContentType(ContentTypeKey key, char* buffer, uint32_t size) {
    if (key == kNoContentTypeKey || buffer == nullptr) return false;
    const char* type = reinterpret_cast<const char*>(key);
    const size_t needed = std::strlen(type) + 1;
    if (needed > size) return false;
    std::memcpy(buffer, type, needed);
    return true;
}

void CloseContentTypeKey(ContentTypeKey key) { delete[] reinterpret_cast<char*>(key); }

}  // namespace qvmime::platform
