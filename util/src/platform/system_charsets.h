// The one system service the companion library calls itself: writing text
// in a named character set, which the public interface of qvmime64 does not
// offer. Windows: the multi-language service names the code page and
// WideCharToMultiByte (or the service's own converter) writes it; Linux:
// iconv. The only files of the library that include a system header are
// the two implementations of this one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvmime::util::platform {

// Well-formed UTF-8 in the named character set. Returns 0,
// MIMEUTIL_E_UNKNOWN_CHARSET, MIMEUTIL_E_NOT_REPRESENTABLE, or 14 when
// memory runs out. A converter may write a stand-in for a character it
// cannot write; the caller checks the result.
uint32_t Utf8ToSystemCharset(std::string_view text, const std::string& charset, std::string* out);

}  // namespace qvmime::util::platform
