// Text bodies for people, and text for a new body with canonical line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qvmime/qvmime.h"

namespace qvmime::util {

// The decoded bytes of a leaf's body, in memory or in a file. Returns 0,
// MIMEUTIL_E_NOT_TEXT (multipart, no content, a stream) or a file code.
uint32_t ReadDecodedBody(QVMIME_HANDLE entity, std::string* bytes);

// The size of a leaf's decoded body without reading it. Returns the codes
// of ReadDecodedBody, or 234 for a file of 4 GiB or more.
uint32_t DecodedBodySize(QVMIME_HANDLE entity, uint32_t* size);

// A text body's bytes as UTF-8, by the rules of QVMIMEUtilConvertTextToUtf8.
std::string TextToUtf8(std::string_view bytes, std::string_view charset);

// The decoded body as UTF-8, by the rules of QVMIMEUtilGetTextBody.
uint32_t ReadTextBody(QVMIME_HANDLE entity, std::string* text);

// Every bare LF and bare CR as CR LF.
std::string CanonicalLineEnds(std::string_view text);

}  // namespace qvmime::util
