/*
 * Copies header fields and parameters out of library entities into plain strings. Each read first
 * passes null buffers to learn the sizes, then allocates an OutText and calls again to fill it.
 * ReadFieldParameters and ReadFieldText first turn a name into an index with FindField and then
 * read by that index, so the entity's header must not change in between. In the functions that
 * look up a field by name, a missing field is not an error: they return 0 with an empty optional,
 * and callers have to check both.
 */
#include "entity_reader.h"

#include "utf8_text.h"

namespace qvmime::util {
namespace {

// A text received by the out-buffer convention: size queried, then copied.
struct OutText {
    // Stays empty until Allocate, and Data() then gives null, which makes the same call a size
    // query.
    std::vector<char> buffer;
    QVMIME_U32 length = 0;

    char* Data() { return buffer.empty() ? nullptr : buffer.data(); }
    // The extra character leaves room for a terminator. It also keeps Data() from being null for a
    // text of length 0, so the copying call is not taken for another size query.
    void Allocate() { buffer.assign(length + 1u, '\0'); }
    // Reads up to the first zero character, so the length reported by the library is not needed
    // here.
    std::string Text() const { return buffer.empty() ? std::string() : std::string(buffer.data()); }
};

}  // namespace

uint32_t ReadHeaderFields(QVMIME_HANDLE entity, std::vector<HeaderField>* fields) {
    QVMIME_U32 count = 0;
    if (!QVMIMEGetContentHeaderCount(entity, &count)) return QVMIMEGetLastError();
    // Cleared only once the count is known. If a later field fails, those read before it stay in
    // the list, so the contents count only when 0 is returned.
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

namespace {

// The parameter at index, when keep (called with its trimmed name) wants it.
template <typename Keep>
uint32_t ReadParameterIf(QVMIME_HANDLE entity, uint32_t fieldIndex, QVMIME_U32 index, const Keep& keep,
                         std::vector<Parameter>* parameters) {
    OutText name, value, charset, language;
    // Three calls per parameter: this one gets all four lengths, the second copies just the name,
    // and the third copies the rest if keep wants the parameter. A large value that nobody asked
    // for is thus not allocated.
    if (!QVMIMEGetContentHeaderParamEx(entity, fieldIndex, index, nullptr, &name.length, nullptr, &value.length,
                                       nullptr, &charset.length, nullptr, &language.length)) {
        return QVMIMEGetLastError();
    }
    name.Allocate();
    // A copy of the length is passed as the in-out argument for the name, so name.length keeps the
    // queried size.
    QVMIME_U32 nameLength = name.length;
    if (!QVMIMEGetContentHeaderParamEx(entity, fieldIndex, index, name.Data(), &nameLength, nullptr, &value.length,
                                       nullptr, &charset.length, nullptr, &language.length)) {
        return QVMIMEGetLastError();
    }
    // The trimmed view points into the temporary string from Text(), so it has to be copied within
    // this statement.
    std::string trimmed(TrimSpace(name.Text()));
    if (!keep(trimmed)) return 0;
    value.Allocate();
    charset.Allocate();
    language.Allocate();
    // The name is already held in trimmed, so its buffer is null this time and only its length is
    // reported.
    if (!QVMIMEGetContentHeaderParamEx(entity, fieldIndex, index, nullptr, &name.length, value.Data(),
                                       &value.length, charset.Data(), &charset.length, language.Data(),
                                       &language.length)) {
        return QVMIMEGetLastError();
    }
    parameters->push_back({std::move(trimmed), value.Text(), charset.Text(), language.Text()});
    return 0;
}

// Walks the parameters in order and appends those that keep accepts. An error stops the walk and
// leaves the ones gathered so far in the list.
template <typename Keep>
uint32_t ReadParametersIf(QVMIME_HANDLE entity, uint32_t fieldIndex, const Keep& keep,
                          std::vector<Parameter>* parameters) {
    QVMIME_U32 count = 0;
    if (!QVMIMEGetContentHeaderParamCount(entity, fieldIndex, &count)) return QVMIMEGetLastError();
    parameters->clear();
    for (QVMIME_U32 i = 0; i < count; ++i) {
        const uint32_t code = ReadParameterIf(entity, fieldIndex, i, keep, parameters);
        if (code != 0) return code;
    }
    return 0;
}

}  // namespace

uint32_t ReadParameters(QVMIME_HANDLE entity, uint32_t fieldIndex, std::vector<Parameter>* parameters) {
    return ReadParametersIf(entity, fieldIndex, [](const std::string&) { return true; }, parameters);
}

uint32_t ReadParametersNamed(QVMIME_HANDLE entity, uint32_t fieldIndex, std::string_view name,
                             std::vector<Parameter>* parameters) {
    auto named = [name](const std::string& parameterName) {
        // The length check keeps the access to parameterName[name.size()] below within bounds.
        if (parameterName.size() < name.size()) return false;
        if (!EqualsIgnoringCase(std::string_view(parameterName).substr(0, name.size()), name)) return false;
        // A prefix match alone is not enough: for "filename", the names "FileName", "filename*0"
        // and "filename*1*" pass, while "filenames" fails because its character at index 8 is not
        // "*".
        return parameterName.size() == name.size() || parameterName[name.size()] == '*';
    };
    return ReadParametersIf(entity, fieldIndex, named, parameters);
}

uint32_t FindField(QVMIME_HANDLE entity, const char* name, std::optional<uint32_t>* index) {
    // One field at a time: a block may hold millions.
    QVMIME_U32 count = 0;
    if (!QVMIMEGetContentHeaderCount(entity, &count)) return QVMIMEGetLastError();
    index->reset();
    for (QVMIME_U32 i = 0; i < count; ++i) {
        OutText fieldName;
        QVMIME_U32 valueLength = 0;
        // The value's length is only received because the call reports it; the value itself is not
        // copied during the search.
        if (!QVMIMEGetContentHeader(entity, i, nullptr, &fieldName.length, nullptr, &valueLength)) {
            return QVMIMEGetLastError();
        }
        fieldName.Allocate();
        if (!QVMIMEGetContentHeader(entity, i, fieldName.Data(), &fieldName.length, nullptr, &valueLength)) {
            return QVMIMEGetLastError();
        }
        // The first match ends the search, so later fields of the same name are ignored. Without a
        // match the index stays empty and the result is still 0.
        if (EqualsIgnoringCase(TrimSpace(fieldName.Text()), name)) {
            *index = i;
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
        // A missing field becomes 0 with *value empty. A field that is present but blank gives a
        // string of length 0 instead, so the two can be told apart.
        return code == MIMELIB_E_NO_HEADER ? 0 : code;
    }
    text.Allocate();
    if (!QVMIMEGetContentHeaderValueEx(entity, name, text.Data(), &text.length)) return QVMIMEGetLastError();
    *value = std::string(TrimSpace(text.Text()));
    return 0;
}

uint32_t ReadFieldParameters(QVMIME_HANDLE entity, const char* name, std::string_view parameterName,
                             std::optional<std::vector<Parameter>>* parameters) {
    std::optional<uint32_t> index;
    uint32_t code = FindField(entity, name, &index);
    parameters->reset();
    // The result was reset first, so both a failure and a missing field leave it without a list.
    if (code != 0 || !index) return code;
    std::vector<Parameter> list;
    code = ReadParametersNamed(entity, *index, parameterName, &list);
    // A field that has no matching parameter still yields a list, an empty one, unlike a missing
    // field.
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
    // That field alone.
    OutText fieldName, value;
    // Reads by the index found above, so the value and the parameters below come from the same
    // field.
    if (!QVMIMEGetContentHeader(entity, *index, nullptr, &fieldName.length, nullptr, &value.length)) {
        return QVMIMEGetLastError();
    }
    value.Allocate();
    if (!QVMIMEGetContentHeader(entity, *index, nullptr, &fieldName.length, value.Data(), &value.length)) {
        return QVMIMEGetLastError();
    }
    std::vector<Parameter> parameters;
    // All parameters are needed here, whatever their names, because each may be a piece of
    // ordinary text.
    code = ReadParameters(entity, *index, &parameters);
    if (code != 0) return code;
    std::string whole = value.Text();
    for (const Parameter& parameter : parameters) {
        whole += "; " + parameter.name;
        // A piece without a value gets no "=": a subject "Hello; world", held as the value "Hello"
        // and a parameter "world", comes back as "Hello; world". The separator is written as "; "
        // whatever the spacing was, so "a;b" becomes "a; b". A parameter's charset and language
        // are left out.
        if (!parameter.value.empty()) whole += "=" + parameter.value;
    }
    *text = std::move(whole);
    return 0;
}

}  // namespace qvmime::util
