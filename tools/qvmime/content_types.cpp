#include "content_types.h"

#include <vector>

#include "qvmime/qvmime.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

// Extensions of the types met most in mail, so that naming a part of such a
// type costs no lookup at all; read the other way (the first type listed for
// an extension), the types of files a system registers nothing for.
const struct {
    const char* type;
    const char* extension;
} kKnownExtensions[] = {
    {"text/plain", ".txt"},
    {"text/html", ".html"},
    {"text/calendar", ".ics"},
    {"text/csv", ".csv"},
    {"text/xml", ".xml"},
    {"text/css", ".css"},
    {"text/markdown", ".md"},
    {"text/rtf", ".rtf"},
    {"text/richtext", ".rtx"},
    {"text/enriched", ".txt"},
    {"text/vcard", ".vcf"},
    {"text/x-vcard", ".vcf"},
    {"text/rfc822-headers", ".txt"},
    {"message/rfc822", ".eml"},
    {"message/global", ".eml"},
    {"message/delivery-status", ".txt"},
    {"message/disposition-notification", ".txt"},
    {"image/png", ".png"},
    {"image/jpeg", ".jpg"},
    {"image/pjpeg", ".jpg"},
    {"image/gif", ".gif"},
    {"image/bmp", ".bmp"},
    {"image/tiff", ".tif"},
    {"image/webp", ".webp"},
    {"image/svg+xml", ".svg"},
    {"image/x-icon", ".ico"},
    {"audio/mpeg", ".mp3"},
    {"audio/wav", ".wav"},
    {"audio/x-wav", ".wav"},
    {"audio/ogg", ".ogg"},
    {"video/mp4", ".mp4"},
    {"video/mpeg", ".mpg"},
    {"video/quicktime", ".mov"},
    {"application/pdf", ".pdf"},
    {"application/zip", ".zip"},
    {"application/gzip", ".gz"},
    {"application/x-gzip", ".gz"},
    {"application/x-tar", ".tar"},
    {"application/x-7z-compressed", ".7z"},
    {"application/json", ".json"},
    {"application/xml", ".xml"},
    {"application/rtf", ".rtf"},
    {"application/msword", ".doc"},
    {"application/vnd.ms-excel", ".xls"},
    {"application/vnd.ms-powerpoint", ".ppt"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
    {"application/vnd.oasis.opendocument.text", ".odt"},
    {"application/vnd.oasis.opendocument.spreadsheet", ".ods"},
    {"application/ics", ".ics"},
    {"application/pkcs7-mime", ".p7m"},
    {"application/x-pkcs7-mime", ".p7m"},
    {"application/pkcs7-signature", ".p7s"},
    {"application/x-pkcs7-signature", ".p7s"},
    {"application/pgp-signature", ".asc"},
    {"application/pgp-encrypted", ".asc"},
    {"application/octet-stream", ".bin"},
};

// The longest subtype tried as an extension of its own ("x-foo" -> ".foo").
constexpr size_t kLongestGuessedExtension = 8;

constexpr const char* kDefaultContentType = "application/octet-stream";
constexpr const char* kDefaultExtension = ".bin";

std::string RegisteredType(const std::string& fileName) {
    QVMIME_U32 length = 0;
    if (!QVMIMEDetermineContentType(fileName.c_str(), nullptr, &length) || length == 0) return std::string();
    std::vector<char> buffer(length + 1u, '\0');
    if (!QVMIMEDetermineContentType(fileName.c_str(), buffer.data(), &length)) return std::string();
    return std::string(TrimSpace(buffer.data()));
}

// The library only reads the extension; a plain stem keeps a non-ASCII
// name from meeting the ANSI code page on Windows.
std::string ProbeName(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : "file" + fileName.substr(dot);
}

}  // namespace

std::string ContentTypeOfFile(const std::string& fileName) {
    std::string type = RegisteredType(ProbeName(fileName));
    if (!type.empty()) return type;
    // A system that registers nothing for a common extension still gets
    // its usual type.
    size_t dot = fileName.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = AsciiLower(fileName.substr(dot));
        for (const auto& entry : kKnownExtensions) {
            if (extension == entry.extension) return entry.type;
        }
    }
    return kDefaultContentType;
}

std::string ExtensionForMediaType(const std::string& mediaType) {
    std::string type = AsciiLower(mediaType);
    for (const auto& entry : kKnownExtensions) {
        if (type == entry.type) return entry.extension;
    }
    // Else the subtype, without an "x-", taken as an extension when the
    // registry gives that extension this very type: one lookup.
    size_t slash = type.find('/');
    std::string guess = slash == std::string::npos ? std::string() : type.substr(slash + 1);
    if (guess.compare(0, 2, "x-") == 0) guess.erase(0, 2);
    bool plain = !guess.empty() && guess.size() <= kLongestGuessedExtension;
    for (char c : guess) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    if (plain && EqualsIgnoringCase(RegisteredType("file." + guess), type)) return "." + guess;
    return kDefaultExtension;
}

}  // namespace qvmime::tool
