#include "entity_fields.h"

#include "text_encoding.h"

namespace qvmime::tool {
namespace {

// A text received by the out-buffer convention: size queried, then copied.
struct OutText {
    std::vector<char> buffer;
    QVMIME_U32 length = 0;

    char* Data() { return buffer.empty() ? nullptr : buffer.data(); }
    void Allocate() {
        buffer.assign(length + 1u, '\0');
    }
    std::string Text() const { return buffer.empty() ? std::string() : std::string(buffer.data()); }
};

}  // namespace

std::vector<HeaderField> ReadHeaderFields(QVMIME_HANDLE entity) {
    std::vector<HeaderField> fields;
    QVMIME_U32 count = 0;
    if (!QVMIMEGetContentHeaderCount(entity, &count)) return fields;
    for (QVMIME_U32 i = 0; i < count; ++i) {
        OutText name, value;
        if (!QVMIMEGetContentHeader(entity, i, nullptr, &name.length, nullptr, &value.length)) continue;
        name.Allocate();
        value.Allocate();
        if (!QVMIMEGetContentHeader(entity, i, name.Data(), &name.length, value.Data(), &value.length)) continue;
        fields.push_back({name.Text(), value.Text()});
    }
    return fields;
}

std::vector<Parameter> ReadParameters(QVMIME_HANDLE entity, uint32_t fieldIndex) {
    std::vector<Parameter> parameters;
    QVMIME_U32 count = 0;
    if (!QVMIMEGetContentHeaderParamCount(entity, fieldIndex, &count)) return parameters;
    for (QVMIME_U32 i = 0; i < count; ++i) {
        OutText name, value, charset, language;
        if (!QVMIMEGetContentHeaderParamEx(entity, fieldIndex, i, nullptr, &name.length, nullptr, &value.length,
                                           nullptr, &charset.length, nullptr, &language.length)) {
            continue;
        }
        name.Allocate();
        value.Allocate();
        charset.Allocate();
        language.Allocate();
        if (!QVMIMEGetContentHeaderParamEx(entity, fieldIndex, i, name.Data(), &name.length, value.Data(),
                                           &value.length, charset.Data(), &charset.length, language.Data(),
                                           &language.length)) {
            continue;
        }
        parameters.push_back({name.Text(), value.Text(), charset.Text(), language.Text()});
    }
    return parameters;
}

std::optional<uint32_t> FindFieldIndex(QVMIME_HANDLE entity, const char* name) {
    std::vector<HeaderField> fields = ReadHeaderFields(entity);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (EqualsIgnoringCase(TrimSpace(fields[i].name), name)) return static_cast<uint32_t>(i);
    }
    return std::nullopt;
}

std::optional<std::string> FieldValue(QVMIME_HANDLE entity, const char* name) {
    OutText value;
    if (!QVMIMEGetContentHeaderValueEx(entity, name, nullptr, &value.length)) return std::nullopt;
    value.Allocate();
    if (!QVMIMEGetContentHeaderValueEx(entity, name, value.Data(), &value.length)) return std::nullopt;
    return std::string(TrimSpace(value.Text()));
}

std::string DefaultPartType(const std::string& parentType) {
    return parentType == "multipart/digest" ? "message/rfc822" : "text/plain";
}

std::string MediaTypeOf(QVMIME_HANDLE entity, const std::string& defaultType) {
    std::optional<std::string> type = FieldValue(entity, "Content-Type");
    if (!type || type->empty()) return defaultType;
    return AsciiLower(*type);
}

std::string TransferEncodingOf(QVMIME_HANDLE entity) {
    std::optional<std::string> encoding = FieldValue(entity, "Content-Transfer-Encoding");
    if (!encoding || encoding->empty()) return "7bit";
    return AsciiLower(*encoding);
}

bool IsMultipartEntity(QVMIME_HANDLE entity) {
    QVMIME_HANDLE first = QVMIMEGetPartEx(entity, 0);
    if (first != nullptr) {
        QVMIMERelease(first);
        return true;
    }
    // A multipart entity without parts answers "no part", a leaf "not multipart".
    return QVMIMEGetLastError() == MIMELIB_E_NO_PART;
}

std::vector<QVMIME_HANDLE> PartsOf(QVMIME_HANDLE entity) {
    std::vector<QVMIME_HANDLE> parts;
    for (QVMIME_U32 i = 0;; ++i) {
        QVMIME_HANDLE part = QVMIMEGetPartEx(entity, i);
        if (part == nullptr) break;
        parts.push_back(part);
    }
    return parts;
}

}  // namespace qvmime::tool
