#include "content_types.h"

#include <map>
#include <vector>

#include "qvmime/qvmime.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

// Extensions tried, in order, when looking for one that the registry maps
// to a media type.
const char* const kCommonExtensions[] = {
    "txt",  "html", "htm",  "xml",  "css", "csv", "ics", "vcf", "md",   "rtf",  "js",   "json", "png",
    "jpg",  "jpeg", "gif",  "bmp",  "tif", "tiff", "webp", "svg", "ico", "pdf",  "zip",  "gz",   "tar",
    "7z",   "rar",  "doc",  "docx", "xls", "xlsx", "ppt",  "pptx", "odt", "ods",  "odp",  "eml",  "mp3",
    "wav",  "ogg",  "mp4",  "mov",  "avi", "mpg", "p7m",  "p7s",  "asc", "sig",  "exe",  "bin",
};

// Used when the registry knows none of the common extensions for a type.
const struct {
    const char* type;
    const char* extension;
} kBuiltInExtensions[] = {
    {"text/plain", ".txt"},        {"text/html", ".html"},           {"text/calendar", ".ics"},
    {"message/rfc822", ".eml"},    {"message/delivery-status", ".txt"}, {"image/png", ".png"},
    {"image/jpeg", ".jpg"},        {"image/gif", ".gif"},            {"application/pdf", ".pdf"},
    {"application/zip", ".zip"},   {"application/pkcs7-mime", ".p7m"},
    {"application/pkcs7-signature", ".p7s"}, {"application/pgp-signature", ".asc"},
};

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
    // A message/* body may only be 7bit, 8bit or binary, never base64; an
    // attached message file goes as plain data, its name keeping its kind.
    if (type.empty() || AsciiLower(type).compare(0, 8, "message/") == 0) return kDefaultContentType;
    return type;
}

std::string TransferEncodingOfFile(const std::string& fileName) {
    std::string probe = ProbeName(fileName);
    QVMIME_U32 length = 0;
    std::string encoding = "base64";
    if (QVMIMEDetermineBestEncoding(probe.c_str(), nullptr, nullptr, &length) && length > 0) {
        std::vector<char> buffer(length + 1u, '\0');
        if (QVMIMEDetermineBestEncoding(probe.c_str(), nullptr, buffer.data(), &length)) encoding = buffer.data();
    }
    return EqualsIgnoringCase(encoding, "binary") ? "base64" : encoding;
}

std::string ExtensionForMediaType(const std::string& mediaType) {
    static std::map<std::string, std::string> known;
    std::string type = AsciiLower(mediaType);
    auto found = known.find(type);
    if (found != known.end()) return found->second;
    std::string extension;
    for (const char* candidate : kCommonExtensions) {
        if (EqualsIgnoringCase(RegisteredType(std::string("file.") + candidate), type)) {
            extension = std::string(".") + candidate;
            break;
        }
    }
    if (extension.empty()) {
        for (const auto& entry : kBuiltInExtensions) {
            if (type == entry.type) extension = entry.extension;
        }
    }
    if (extension.empty()) extension = kDefaultExtension;
    known.emplace(type, extension);
    return extension;
}

}  // namespace qvmime::tool
