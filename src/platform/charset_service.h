// The system's catalogue of character sets: which name a code page goes by
// in message headers, and which code page decodes text labelled with a name.
// On Windows this is the multi-language service, asked through COM once per
// question and process, and for what it does not know the library's own
// catalogue (platform/charset_catalogue.h); on Linux that catalogue alone,
// which answers as the service does for the code pages the conversion layer
// supports.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvmime::platform {

// Room for a character-set name, terminator included.
constexpr uint32_t kCharsetNameUnits = 50;

// Writes the header character-set name of the code page ("iso-8859-1",
// "utf-8", ...) into name, which holds kCharsetNameUnits units, and returns
// true. False when neither the service nor the catalogue knows the code
// page; name is then left unchanged.
bool HeaderCharsetOfCodePage(uint32_t codePage, WideChar* name);

// Sets *codePage to the code page that decodes text labelled with the name
// (its internet encoding: "iso-8859-1" gives 28591) and returns true. The
// name is matched without regard to case. False when neither the service
// nor the catalogue knows the name; *codePage is then not written.
bool InternetEncodingOfCharset(const WideChar* name, uint32_t* codePage);

// Converts srcBytes bytes of text in a code page to UTF-16 with the
// service's own converter, for code pages that MultiByteToWide does not
// handle on every system (the ISO-2022 and EUC families among them). Writes
// at most dstUnits units (no terminator) and returns how many; 0 when the
// service cannot convert. The Linux build has no converter here: its
// conversion layer covers every code page its catalogue names.
uint32_t ConvertWithCharsetService(uint32_t codePage, const char* src, uint32_t srcBytes, WideChar* dst,
                                   uint32_t dstUnits);

}  // namespace qvmime::platform
