// What callers ask of an entity first: its kind, its type, how it is meant
// to be shown, its Content-ID.
#pragma once

#include <cstdint>
#include <string>

#include "qvmime/qvmime.h"

namespace qvmime::util {

// Every function returns 0 or the library's code.
uint32_t IsMultipart(QVMIME_HANDLE entity, bool* multipart);
uint32_t ReadMediaType(QVMIME_HANDLE entity, std::string* type, std::string* subtype);
uint32_t ReadDisposition(QVMIME_HANDLE entity, std::string* disposition);
// MIMELIB_E_NO_HEADER without a Content-ID.
uint32_t ReadContentId(QVMIME_HANDLE entity, std::string* id);

}  // namespace qvmime::util
