/*
 * Reads fields, parameters, media types and parts of an entity, and turns a failing library call
 * into an empty result, so callers cannot tell a failed read from an absent field. MediaTypeOf and
 * TransferEncodingOf build on FieldValue and fill in a default where it finds nothing. No function
 * here releases the entity it is given.
 */
#include "entity_fields.h"

#include "qvmime/qvmime_util.h"
#include "text_encoding.h"

namespace qvmime::tool {
std::vector<HeaderField> ReadHeaderFields(QVMIME_HANDLE entity) {
    std::vector<HeaderField> fields;
    // Clearing on failure gives the caller the complete list or none of it, not the fields read up
    // to the error.
    if (util::ReadHeaderFields(entity, &fields) != 0) fields.clear();
    return fields;
}

std::vector<Parameter> ReadParameters(QVMIME_HANDLE entity, uint32_t fieldIndex) {
    std::vector<Parameter> parameters;
    if (util::ReadParameters(entity, fieldIndex, &parameters) != 0) parameters.clear();
    return parameters;
}

std::vector<Parameter> ReadParametersNamed(QVMIME_HANDLE entity, uint32_t fieldIndex, std::string_view name) {
    std::vector<Parameter> parameters;
    if (util::ReadParametersNamed(entity, fieldIndex, name, &parameters) != 0) parameters.clear();
    return parameters;
}

std::optional<uint32_t> FindFieldIndex(QVMIME_HANDLE entity, const char* name) {
    std::optional<uint32_t> index;
    if (util::FindField(entity, name, &index) != 0) index.reset();
    return index;
}

std::optional<std::string> FieldValue(QVMIME_HANDLE entity, const char* name) {
    std::optional<std::string> value;
    if (util::ReadFieldValue(entity, name, &value) != 0) value.reset();
    return value;
}

std::optional<std::string> FieldText(QVMIME_HANDLE entity, const char* name) {
    std::optional<std::string> text;
    if (util::ReadFieldText(entity, name, &text) != 0) text.reset();
    return text;
}

std::string DefaultPartType(const std::string& parentType) {
    // The comparison is exact, so the parent's type must already be in lower case.
    return parentType == "multipart/digest" ? "message/rfc822" : "text/plain";
}

std::string MediaTypeOf(QVMIME_HANDLE entity, const std::string& defaultType) {
    std::optional<std::string> type = FieldValue(entity, "Content-Type");
    // Settled before the library is asked for the type, because the default depends on the parent:
    // a part of a digest without this field is "message/rfc822".
    if (!type || type->empty()) return defaultType;
    // ReadOutText handles one buffer at a time, so each half of the type is fetched on its own,
    // with null pointers for the other half.
    std::string major = ReadOutText([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilGetMediaType(entity, out, length, nullptr, nullptr);
    });
    std::string minor = ReadOutText([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilGetMediaType(entity, nullptr, nullptr, out, length);
    });
    return major + "/" + minor;
}

std::string TransferEncodingOf(QVMIME_HANDLE entity) {
    std::optional<std::string> encoding = FieldValue(entity, "Content-Transfer-Encoding");
    if (!encoding || encoding->empty()) return "7bit";
    return AsciiLower(*encoding);
}

bool IsMultipartEntity(QVMIME_HANDLE entity) {
    QVMIME_U32 multipart = 0;
    // A failing call counts as not multipart.
    return QVMIMEUtilIsMultipart(entity, &multipart) && multipart != 0;
}

std::vector<QVMIME_HANDLE> PartsOf(QVMIME_HANDLE entity) {
    std::vector<QVMIME_HANDLE> parts;
    for (QVMIME_U32 i = 0;; ++i) {
        QVMIME_HANDLE part = QVMIMEGetPartEx(entity, i);
        // No count is asked for: the first null handle ends the list, which for a leaf is at index
        // 0.
        if (part == nullptr) break;
        parts.push_back(part);
    }
    return parts;
}

}  // namespace qvmime::tool
