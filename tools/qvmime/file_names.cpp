/*
 * Derives file names from part names, part paths and command-line paths. SafeFileName leaves its
 * work to the library, while the others only cut and join strings and do not ask whether a name is
 * already taken.
 */
#include "file_names.h"

#include "entity_fields.h"
#include "platform/path_syntax.h"
#include "qvmime/qvmime_util.h"

namespace qvmime::tool {

std::string SafeFileName(std::string_view name) {
    // The library takes a null-terminated string, which a string_view need not be.
    std::string given(name);
    return ReadOutText([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilSanitizeFileName(given.c_str(), out, length);
    });
}

std::string NumberedFileName(const std::string& name, unsigned n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".profile" becomes ".profile (2)", while
    // "a.tar.gz" becomes "a.tar (2).gz".
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string PartFileName(const std::string& path, const std::string& extension) {
    return "part-" + path + extension;
}

std::string BaseName(std::string_view path) {
    size_t cut = path.find_last_of(FileNameSeparators());
    // Without a separator the whole path is the name; "a/b/" gives an empty one.
    if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
    return std::string(path);
}

std::string StemOf(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

}  // namespace qvmime::tool
