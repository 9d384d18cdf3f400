// File names taken from a message are outside input: the sanitiser turns
// one into a name that can only ever name a new file inside a folder.
#pragma once

#include <string>
#include <string_view>

namespace qvmime::util {

// A safe single-component form of a UTF-8 name, or "" when nothing usable
// remains, by the rules of QVMIMEUtilSanitizeFileName.
std::string SanitizeFileName(std::string_view name);

}  // namespace qvmime::util
