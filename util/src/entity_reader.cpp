#include "entity_reader.h"

#include "utf8_text.h"

namespace qvmime::util {
namespace {

// A text received by the out-buffer convention: size queried, then copied.
struct OutText {
    std::vector<char> buffer;
    QVMIME_U32 length = 0;

    char* Data() { return buffer.empty() ? nullptr : buffer.data(); }
    void Allocate() { buffer.assign(length + 1u, '\0'); }
    std::string Text() const { return buffer.empty() ? std::string() : std::string(buffer.data()); }
};

}  // namespace

uint32_t ReadHeaderFields(QVMIME_HANDLE entity, std::vector<HeaderField>* fields) {
    QVMIME_U32 count = 0;
    if (!QVMIMEGetContentHeaderCount(entity, &count)) return QVMIMEGetLastError();
    fields->clear();
    for (QVMIME_U32 i = 0; i < count; ++i) {
        OutText name, value;
        if (!QVMIMEGetContentHeader(entity, i, nullptr, &name.length, nullptr, &value.length)) {
            return QVMIMEGetLastError();
        }
        name.Allocate();
        value.Allocate();
        if (!QVMIMEGetContentHeader(entity, i, name.Data(), &name.length, value.Data(), &value.length)) {
            return QVMIMEGetLastError();
        }
        fields->push_back({name.Text(), value.Text()});
    }
    return 0;
}

uint32_t ReadParameters(QVMIME_HANDLE entity, uint32_t fieldIndex, std::vector<Parameter>* parameters) {
    QVMIME_U32 count = 0;
    if (!QVMIMEGetContentHeaderParamCount(entity, fieldIndex, &count)) return QVMIMEGetLastError();
    parameters->clear();
    for (QVMIME_U32 i = 0; i < count; ++i) {
        OutText name, value, charset, language;
        if (!QVMIMEGetContentHeaderParamEx(entity, fieldIndex, i, nullptr, &name.length, nullptr, &value.length,
                                           nullptr, &charset.length, nullptr, &language.length)) {
            return QVMIMEGetLastError();
        }
        name.Allocate();
        value.Allocate();
        charset.Allocate();
        language.Allocate();
        if (!QVMIMEGetContentHeaderParamEx(entity, fieldIndex, i, name.Data(), &name.length, value.Data(),
                                           &value.length, charset.Data(), &charset.length, language.Data(),
                                           &language.length)) {
            return QVMIMEGetLastError();
        }
        parameters->push_back({std::string(TrimSpace(name.Text())), value.Text(), charset.Text(), language.Text()});
    }
    return 0;
}

uint32_t FindField(QVMIME_HANDLE entity, const char* name, std::optional<uint32_t>* index) {
    std::vector<HeaderField> fields;
    uint32_t code = ReadHeaderFields(entity, &fields);
    if (code != 0) return code;
    index->reset();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (EqualsIgnoringCase(TrimSpace(fields[i].name), name)) {
            *index = static_cast<uint32_t>(i);
            break;
        }
    }
    return 0;
}

uint32_t ReadFieldValue(QVMIME_HANDLE entity, const char* name, std::optional<std::string>* value) {
    OutText text;
    value->reset();
    if (!QVMIMEGetContentHeaderValueEx(entity, name, nullptr, &text.length)) {
        uint32_t code = QVMIMEGetLastError();
        return code == MIMELIB_E_NO_HEADER ? 0 : code;
    }
    text.Allocate();
    if (!QVMIMEGetContentHeaderValueEx(entity, name, text.Data(), &text.length)) return QVMIMEGetLastError();
    *value = std::string(TrimSpace(text.Text()));
    return 0;
}

uint32_t ReadFieldParameters(QVMIME_HANDLE entity, const char* name,
                             std::optional<std::vector<Parameter>>* parameters) {
    std::optional<uint32_t> index;
    uint32_t code = FindField(entity, name, &index);
    parameters->reset();
    if (code != 0 || !index) return code;
    std::vector<Parameter> list;
    code = ReadParameters(entity, *index, &list);
    if (code == 0) *parameters = std::move(list);
    return code;
}

}  // namespace qvmime::util

namespace qvmime::util {

uint32_t ReadFieldText(QVMIME_HANDLE entity, const char* name, std::optional<std::string>* text) {
    text->reset();
    std::optional<uint32_t> index;
    uint32_t code = FindField(entity, name, &index);
    if (code != 0 || !index) return code;
    std::vector<HeaderField> fields;
    std::vector<Parameter> parameters;
    code = ReadHeaderFields(entity, &fields);
    if (code == 0) code = ReadParameters(entity, *index, &parameters);
    if (code != 0) return code;
    std::string whole = fields[*index].value;
    for (const Parameter& parameter : parameters) {
        whole += "; " + parameter.name;
        if (!parameter.value.empty()) whole += "=" + parameter.value;
    }
    *text = std::move(whole);
    return 0;
}

}  // namespace qvmime::util
