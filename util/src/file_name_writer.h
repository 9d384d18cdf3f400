// Writing a file name on an entity in the forms every reader understands.
#pragma once

#include <cstdint>
#include <string_view>

#include "qvmime/qvmime.h"

namespace qvmime::util {

// Sets the file name (well-formed, non-empty UTF-8) by the rules of
// QVMIMEUtilSetFileName. Returns 0 or the library's code.
uint32_t WriteFileName(QVMIME_HANDLE entity, std::string_view name);

}  // namespace qvmime::util
