// File names taken from a message are outside input: these functions turn
// them into names that can only ever name a new file inside the target
// folder.
#ifndef QVMIME_TOOLS_QVMIME_FILE_NAMES_H
#define QVMIME_TOOLS_QVMIME_FILE_NAMES_H

#include <string>
#include <string_view>

namespace qvmime::tool {

// The longest name, in bytes, that SafeFileName keeps; room stays for a
// " (N)" clash suffix within the 255 bytes file systems allow.
constexpr size_t kMaxFileNameBytes = 200;

// A safe single-component form of a UTF-8 name from a message, or "" when
// nothing usable remains. Only the text after the last "/" or "\" is kept
// (so absolute paths, UNC paths and "../" climbs lose their folders);
// control characters, malformed UTF-8 and the characters <>:"|?* become
// "_"; trailing dots and spaces go (so "." and ".." become ""); a Windows
// device name (CON, NUL, COM1, LPT1, ... with any extension) gets a leading
// "_"; a long name is cut to kMaxFileNameBytes keeping its extension. The
// same rules hold on every build, so an unpacked folder is portable.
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
