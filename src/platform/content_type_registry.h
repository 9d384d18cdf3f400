// The content types that the system registers for file-name extensions. On
// Windows the registry: the key HKEY_CLASSES_ROOT\<extension> and its value
// "Content Type". On Linux the system's media-type table: the file named by
// QVMIME_MIME_TYPES, else /etc/mime.types, parsed once and parsed again only
// when the file changed (another file, size or modification time), with
// extensions matched without regard to case as registry keys are.
#pragma once

#include <cstdint>

namespace qvmime::platform {

// An open extension entry, or kNoContentTypeKey.
using ContentTypeKey = intptr_t;
constexpr ContentTypeKey kNoContentTypeKey = 0;

// Opens the entry of an extension given with its leading "." (".txt");
// kNoContentTypeKey when the system has none.
ContentTypeKey OpenContentTypeKey(const char* extension);

// Copies the entry's content type, NUL-terminated, into buffer (size bytes)
// and returns true. False, with buffer's content unspecified, when there is
// no key, no content type, a value that is not text, or one that does not
// fit in size bytes with its terminator.
bool ReadContentType(ContentTypeKey key, char* buffer, uint32_t size);

// Closes an entry; kNoContentTypeKey is ignored.
void CloseContentTypeKey(ContentTypeKey key);

}  // namespace qvmime::platform
