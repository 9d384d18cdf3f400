/*
 * Turns a file name into a content type and that into a transfer encoding. The name is cut down to
 * its extension, a MIMERegistry built on that extension answers with the registered type or its
 * one built-in fallback, and the part before the slash picks the encoding. The key is opened in
 * the constructor and closed in the destructor, so queries must come within the object's life.
 */
#include "policy/mime_registry.h"

#include <cstring>

#include "headers/media_type.h"

namespace qvmime {
namespace {

constexpr const char* kSignedDataExtension = ".p7m";
constexpr const char* kSignedDataType = "application/pkcs7-mime";
constexpr const char* kTextType = "text";
constexpr const char* kBinaryEncoding = "binary";
constexpr const char* kQuotedPrintableEncoding = "quoted-printable";
constexpr const char* kBase64Encoding = "base64";

}  // namespace

MIMERegistry::MIMERegistry(const char* extension) {
    if (extension == nullptr || extension[0] != '.') extension_.Assign(".");
    extension_.Append(extension);
    extension_.Trim();
    if (!extension_.IsNull()) key_ = platform::OpenContentTypeKey(extension_.text());
}

MIMERegistry::~MIMERegistry() { platform::CloseContentTypeKey(key_); }

bool MIMERegistry::QueryContentType(HeapString& out) {
    char value[kValueRoom] = {};
    if (platform::ReadContentType(key_, value, kValueRoom)) {
        out.Assign(value);
        return true;
    }
    // Tried only after the registry, so a type registered for this extension wins over the
    // built-in one.
    if (extension_.text() != nullptr && std::strcmp(extension_.text(), kSignedDataExtension) == 0) {
        out.Assign(kSignedDataType);
        return true;
    }
    return false;
}

bool SplitContentType(const HeapString& contentType, HeapString& type, HeapString& subtype) {
    if (contentType.IsNull()) return false;
    const int32_t slash = contentType.Find('/');
    if (slash < 0) {
        type.Assign(contentType);
        return true;
    }
    if (slash == 0) return false;
    // For "text/plain" the slash is at 4: the type is the first 4 characters and the subtype
    // starts at 5.
    type.Assign(contentType.Left(static_cast<uint32_t>(slash)));
    subtype.Assign(contentType.text() + slash + 1);
    return true;
}

HeapString FileNameExtension(const char* fileName) {
    const char* component = fileName;
    for (const char* p = fileName; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') component = p + 1;
    }
    // Searching from the last component keeps a dot in a directory out of it: "dir.d/readme" has
    // no extension.
    const char* dot = std::strrchr(component, '.');
    if (dot == nullptr) return HeapString("");
    // The length leaves out the terminator, so 255 characters with the dot are the most that pass.
    if (std::strlen(dot) >= kExtensionRoom) return HeapString();
    return HeapString(dot);
}

bool ContentTypeOfFileName(const char* fileName, HeapString& out) {
    if (fileName == nullptr) return false;
    const HeapString extension = FileNameExtension(fileName);
    // Only a null extension stops here; an empty one goes on and is looked up as ".".
    if (extension.IsNull()) return false;
    MIMERegistry registry(extension.text());
    return registry.QueryContentType(out);
}

HeapString BestEncodingOfFileName(const char* fileName) {
    HeapString contentType;
    HeapString type;
    HeapString subtype;
    if (ContentTypeOfFileName(fileName, contentType) && !contentType.IsEmpty() &&
        SplitContentType(contentType, type, subtype)) {
        return HeapString(MediaNameIs(type.text(), kTextType)
                              ? kQuotedPrintableEncoding
                              : kBase64Encoding);
    }
    return HeapString(kBinaryEncoding);
}

}  // namespace qvmime
