// Media types and file-name extensions, from the system's registry as the
// library reads it.
#ifndef QVMIME_TOOLS_QVMIME_CONTENT_TYPES_H
#define QVMIME_TOOLS_QVMIME_CONTENT_TYPES_H

#include <string>

namespace qvmime::tool {

// The content type registered for the file name's extension, else the
// usual type of a common extension (the first type listed for it among
// those ExtensionForMediaType knows), else "application/octet-stream".
std::string ContentTypeOfFile(const std::string& fileName);

// An extension (with its dot) for a media type: a built-in one for the types
// common in mail, else the subtype (without "x-") when the registry maps that
// extension to the type, else ".bin". At most one registry lookup.
std::string ExtensionForMediaType(const std::string& mediaType);

}  // namespace qvmime::tool

#endif
