/*
 * Answers common questions about an entity by asking the library anew on each call and bringing
 * the raw field value into a form that is easy to compare. The field queries share ReadFieldValue
 * but treat a missing field differently: the media type falls back to text/plain, the disposition
 * is empty and the Content-ID is an error. Results are written only when the return code is 0.
 */
#include "entity_queries.h"

#include <optional>

#include "entity_reader.h"
#include "utf8_text.h"

namespace qvmime::util {

uint32_t IsMultipart(QVMIME_HANDLE entity, bool* multipart) {
    // Getting part 0 is proof enough of a multipart entity. The handle belongs to this function
    // and has to be released.
    QVMIME_HANDLE first = QVMIMEGetPartEx(entity, 0);
    if (first != nullptr) {
        QVMIMERelease(first);
        *multipart = true;
        return 0;
    }
    // A multipart entity without parts answers "no part", a leaf "not multipart".
    uint32_t code = QVMIMEGetLastError();
    // Any other code is a real failure, for instance a bad handle, and leaves *multipart unset.
    if (code != MIMELIB_E_NO_PART && code != MIMELIB_E_NOT_MULTIPART) return code;
    *multipart = code == MIMELIB_E_NO_PART;
    return 0;
}

uint32_t ReadMediaType(QVMIME_HANDLE entity, std::string* type, std::string* subtype) {
    std::optional<std::string> value;
    uint32_t code = ReadFieldValue(entity, "Content-Type", &value);
    if (code != 0) return code;
    // The views point into *value, which outlives them.
    std::string_view whole = value ? std::string_view(*value) : std::string_view();
    // Splits at the first slash: "TEXT / HTML" gives "text" and "html". If either half is missing,
    // as in "image/" or "text", the whole type is replaced, so type and subtype stay a matching
    // pair.
    size_t slash = whole.find('/');
    std::string_view major = slash == std::string_view::npos ? std::string_view() : TrimSpace(whole.substr(0, slash));
    std::string_view minor = slash == std::string_view::npos ? std::string_view() : TrimSpace(whole.substr(slash + 1));
    if (major.empty() || minor.empty()) {
        // No usable type reads as plain text.
        *type = "text";
        *subtype = "plain";
        return 0;
    }
    *type = AsciiLower(major);
    *subtype = AsciiLower(minor);
    return 0;
}

uint32_t ReadDisposition(QVMIME_HANDLE entity, std::string* disposition) {
    std::optional<std::string> value;
    uint32_t code = ReadFieldValue(entity, "Content-Disposition", &value);
    // A missing field and an empty one both give an empty string.
    if (code == 0) *disposition = value ? AsciiLower(*value) : std::string();
    return code;
}

uint32_t ReadContentId(QVMIME_HANDLE entity, std::string* id) {
    std::optional<std::string> value;
    uint32_t code = ReadFieldValue(entity, "Content-ID", &value);
    if (code != 0) return code;
    if (!value) return MIMELIB_E_NO_HEADER;
    std::string kept;
    for (char c : *value) {
        // Angle brackets and white space are dropped wherever they stand, so a folded "<a b@c>"
        // gives "ab@c". A field that is present but blank gives an empty id and 0.
        if (!IsWhiteSpace(c) && c != '<' && c != '>') kept.push_back(c);
    }
    *id = std::move(kept);
    return 0;
}

}  // namespace qvmime::util
