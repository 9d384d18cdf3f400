// Media types and file-name extensions, from the system's registry as the
// library reads it.
#ifndef QVMIME_TOOLS_QVMIME_CONTENT_TYPES_H
#define QVMIME_TOOLS_QVMIME_CONTENT_TYPES_H

#include <string>

namespace qvmime::tool {

// The content type registered for the file name's extension, or
// "application/octet-stream" when none is, or when it is a message/* type
// (which could not carry the base64 the file needs).
std::string ContentTypeOfFile(const std::string& fileName);

// The transfer encoding for a file: the library's choice, except that
// "binary" becomes "base64" so that the message stays fit for mail
// transports that carry lines of text only.
std::string TransferEncodingOfFile(const std::string& fileName);

// An extension (with its dot) for a media type: a built-in one for the types
// common in mail, else the subtype (without "x-") when the registry maps that
// extension to the type, else ".bin". At most one registry lookup.
std::string ExtensionForMediaType(const std::string& mediaType);

}  // namespace qvmime::tool

#endif
