// Reading an entity's header fields and parameters through the public
// interface (the companion library's reader, shared with the tool).
#ifndef QVMIME_TOOLS_QVMIME_ENTITY_FIELDS_H
#define QVMIME_TOOLS_QVMIME_ENTITY_FIELDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entity_reader.h"
#include "qvmime/qvmime.h"

namespace qvmime::tool {

// A text read by the out-buffer convention: query(buffer, &length) is asked
// for the size, then for the text. Empty when either call fails.
template <typename Query>
std::string ReadOutText(Query query) {
    QVMIME_U32 length = 0;
    if (!query(nullptr, &length) || length == 0) return std::string();
    std::vector<char> buffer(length, '\0');
    if (!query(buffer.data(), &length)) return std::string();
    return std::string(buffer.data(), length - 1);
}

using HeaderField = util::HeaderField;
using Parameter = util::Parameter;

// Every header field of the entity, in order.
std::vector<HeaderField> ReadHeaderFields(QVMIME_HANDLE entity);

// The parameters of the field at a zero-based index, in order.
std::vector<Parameter> ReadParameters(QVMIME_HANDLE entity, uint32_t fieldIndex);
// Only the parameters named name and its numbered sections (util::ReadParametersNamed).
std::vector<Parameter> ReadParametersNamed(QVMIME_HANDLE entity, uint32_t fieldIndex, std::string_view name);

// The zero-based index of the first field with that name (any case).
std::optional<uint32_t> FindFieldIndex(QVMIME_HANDLE entity, const char* name);

// The value of the first field with that name, trimmed, or none.
std::optional<std::string> FieldValue(QVMIME_HANDLE entity, const char* name);

// The whole text of the first field with that name: its value and the
// parameters the library split from it (a Subject may hold a ";"), or none.
std::optional<std::string> FieldText(QVMIME_HANDLE entity, const char* name);

// The default media type of the parts of a multipart entity of this type:
// "message/rfc822" in a digest, "text/plain" elsewhere.
std::string DefaultPartType(const std::string& parentType);

// The entity's media type in lower case (defaultType when it has no
// Content-Type field, text/plain when it has no usable one) and transfer
// encoding ("7bit" when none).
std::string MediaTypeOf(QVMIME_HANDLE entity, const std::string& defaultType);
std::string TransferEncodingOf(QVMIME_HANDLE entity);

// Whether the entity is multipart for the library (has a part list).
bool IsMultipartEntity(QVMIME_HANDLE entity);

// The parts of a multipart entity, each with a reference of its own that the
// caller gives back with QVMIMERelease; empty for a leaf.
std::vector<QVMIME_HANDLE> PartsOf(QVMIME_HANDLE entity);

}  // namespace qvmime::tool

#endif
