// Content types of file-name extensions as the system registers them, and
// the transfer encoding chosen from them.
#pragma once

#include "base/heap_string.h"
#include "platform/content_type_registry.h"

namespace qvmime {

// The registered content type of one extension. The extension is kept with
// a leading "." (added when missing) and trimmed of white space at both ends;
// its registry entry stays open for the object's life.
class MIMERegistry {
public:
    explicit MIMERegistry(const char* extension);
    virtual ~MIMERegistry();
    MIMERegistry(const MIMERegistry&) = delete;
    MIMERegistry& operator=(const MIMERegistry&) = delete;

    // The registered content type into out, true. Without one, the extension
    // ".p7m" (exactly so, case-sensitive) still gives "application/pkcs7-mime";
    // otherwise false and out is not touched. A value that does not fit in
    // kValueRoom bytes counts as not registered.
    virtual bool QueryContentType(HeapString& out);

    const HeapString& extension() const { return extension_; }

    static constexpr uint32_t kValueRoom = 1024;

private:
    platform::ContentTypeKey key_ = platform::kNoContentTypeKey;
    HeapString extension_;
};

// Splits "type/subtype" at its first "/": false for a null text or an empty
// type; a text without "/" is all type and leaves subtype untouched.
bool SplitContentType(const HeapString& contentType, HeapString& type, HeapString& subtype);

// The extension of a file name as the runtime's path splitting gives it: from
// the last "." of the last path component ("/" or "\" ends a directory) on,
// the "." included; empty when there is none. Null when the extension would
// not fit in kExtensionRoom characters with its terminator.
HeapString FileNameExtension(const char* fileName);
constexpr uint32_t kExtensionRoom = 256;

// The content type registered for the file name's extension into out, true;
// false for a null name or none registered (out is not touched).
bool ContentTypeOfFileName(const char* fileName, HeapString& out);

// "quoted-printable" when the registered type of the name's extension is
// "text" (in any case), "base64" for any other non-empty registered type with a
// type part, "binary" otherwise (also for a null name).
HeapString BestEncodingOfFileName(const char* fileName);

}  // namespace qvmime
