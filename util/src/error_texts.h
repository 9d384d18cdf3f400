// English texts for the codes of qvmime64, of this library and of the
// system calls they pass on.
#pragma once

#include <cstdint>
#include <string>

namespace qvmime::util {

// The text for a code: "file not found" for 2; "error N" (decimal up to
// 0xFFFF, else hexadecimal) for a code it does not know.
std::string ErrorText(uint32_t code);

}  // namespace qvmime::util
