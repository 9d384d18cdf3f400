// Reading an entity's header fields and parameters through the public
// interface of qvmime64, with the size-query-then-copy dance done once here.
// Every function returns 0 or the library's code (6 for a bad handle).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvmime/qvmime.h"

namespace qvmime::util {

struct HeaderField {
    std::string name;
    std::string value;  // without parameters, as the library holds it
};

struct Parameter {
    std::string name;  // without the "*" of the extended form
    std::string value;
    std::string charset;
    std::string language;

    bool IsExtended() const { return !charset.empty() || !language.empty(); }
};

// Every header field of the entity, in order.
uint32_t ReadHeaderFields(QVMIME_HANDLE entity, std::vector<HeaderField>* fields);

// The parameters of the field at a zero-based index, in order.
uint32_t ReadParameters(QVMIME_HANDLE entity, uint32_t fieldIndex, std::vector<Parameter>* parameters);

// Only the parameters named name (any case) and its numbered sections
// ("name*N", "name*N*"), in order: all that DecodeParameter looks at for
// that name, without a copy of the others (a field may hold millions).
uint32_t ReadParametersNamed(QVMIME_HANDLE entity, uint32_t fieldIndex, std::string_view name,
                             std::vector<Parameter>* parameters);

// The zero-based index of the first field with that name (any case), or
// none; fails only for a bad handle.
uint32_t FindField(QVMIME_HANDLE entity, const char* name, std::optional<uint32_t>* index);

// The trimmed value of the first field with that name, or none.
uint32_t ReadFieldValue(QVMIME_HANDLE entity, const char* name, std::optional<std::string>* value);

// The parameters called parameterName (as ReadParametersNamed) of the first
// field with that name; none without the field.
uint32_t ReadFieldParameters(QVMIME_HANDLE entity, const char* name, std::string_view parameterName,
                             std::optional<std::vector<Parameter>>* parameters);

}  // namespace qvmime::util

namespace qvmime::util {

// The whole text of the first field with that name: its value and, for a
// field such as Subject that the library split at ";", its parameters as
// "; name=value" again. None without the field.
uint32_t ReadFieldText(QVMIME_HANDLE entity, const char* name, std::optional<std::string>* text);

}  // namespace qvmime::util
