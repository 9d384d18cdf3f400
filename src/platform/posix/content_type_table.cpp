// The media-type table in the format of /etc/mime.types: one content type a
// line followed by its extensions (without "."), separated by white space;
// "#" starts a comment. The first line that lists an extension wins.
//
// The table is parsed once and kept; every lookup looks at the file's
// identity, size and modification time, and parses it again only when one
// of them changed (or the table is now another file). A process that looks
// up hundreds of extensions reads the file once.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>

#include "platform/content_type_registry.h"

namespace qvmime::platform {
namespace {

constexpr const char* kTableVariable = "QVMIME_MIME_TYPES";
constexpr const char* kSystemTable = "/etc/mime.types";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(const char* text) {
    std::string folded(text);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

// What tells one version of the table file from another.
struct FileVersion {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileVersion&) const = default;
};

FileVersion VersionOf(const char* path) {
    FileVersion version;
    struct stat info;
    if (stat(path, &info) != 0) return version;
    version.exists = true;
    version.device = info.st_dev;
    version.inode = info.st_ino;
    version.size = info.st_size;
    version.modifiedSeconds = static_cast<long long>(info.st_mtim.tv_sec);
    version.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return version;
}

class TableCache {
public:
    // The content type listed for the extension (without its "."), or empty.
    std::string LookUp(const char* extension) {
        const char* path = std::getenv(kTableVariable);
        if (path == nullptr || *path == '\0') path = kSystemTable;
        const std::lock_guard<std::mutex> lock(mutex_);
        const FileVersion version = VersionOf(path);
        if (!loaded_ || path_ != path || !(version_ == version)) Load(path, version);
        const auto found = types_.find(Folded(extension));
        return found == types_.end() ? std::string() : found->second;
    }

private:
    void Load(const char* path, const FileVersion& version) {
        // Marked unloaded first: a parse that throws leaves no half table
        // taken for the whole one.
        loaded_ = false;
        types_.clear();
        std::ifstream table(path);
        std::string line;
        while (std::getline(table, line)) {
            const size_t comment = line.find('#');
            if (comment != std::string::npos) line.erase(comment);
            std::istringstream fields(line);
            std::string type;
            if (!(fields >> type)) continue;
            std::string listed;
            while (fields >> listed) types_.emplace(Folded(listed.c_str()), type);
        }
        path_ = path;
        version_ = version;
        loaded_ = true;
    }

    std::mutex mutex_;
    bool loaded_ = false;
    std::string path_;
    FileVersion version_;
    std::unordered_map<std::string, std::string> types_;  // folded extension -> content type
};

TableCache& Cache() {
    static TableCache cache;
    return cache;
}

}  // namespace

ContentTypeKey OpenContentTypeKey(const char* extension) {
    if (extension == nullptr || extension[0] != '.' || extension[1] == '\0') return kNoContentTypeKey;
    try {
        const std::string type = Cache().LookUp(extension + 1);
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
