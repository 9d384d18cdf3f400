// File names taken from a message are outside input: SafeFileName turns
// them into names that can only ever name a new file inside the target
// folder (by the companion library's rules); the rest names the tool's own
// files.
#ifndef QVMIME_TOOLS_QVMIME_FILE_NAMES_H
#define QVMIME_TOOLS_QVMIME_FILE_NAMES_H

#include <string>
#include <string_view>

namespace qvmime::tool {

// A safe single-component form of a UTF-8 name from a message, or "" when
// nothing usable remains (QVMIMEUtilSanitizeFileName).
std::string SafeFileName(std::string_view name);

// The name for the n-th file of that name (n >= 2): "report (2).pdf".
std::string NumberedFileName(const std::string& name, unsigned n);

// The name of a part without a usable name: "part-" path and extension
// (".txt", or "" for none): "part-1.2.txt".
std::string PartFileName(const std::string& path, const std::string& extension);

// The last component of a path given on the command line ("a/b/c.txt" ->
// "c.txt"), with "/" and, on Windows, "\" as separators.
std::string BaseName(std::string_view path);

// The name without its last extension: "mail.eml" -> "mail".
std::string StemOf(std::string_view name);

}  // namespace qvmime::tool

#endif
