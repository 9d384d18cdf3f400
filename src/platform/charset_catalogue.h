// The library's own catalogue of character-set names: the IANA names and the
// aliases that real mail uses, for the code pages that the library can
// convert, answering as the Windows multi-language service answers. It is
// the whole character-set service of the Linux build; the Windows build asks
// it for what its system's service does not know (Wine's lacks "euc-kr",
// "latin1", "iso-8859-8-i" and many more), so that both builds decode the
// same names.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvmime::platform {

// Writes the header character-set name of the code page into name (room for
// kCharsetNameUnits units) and returns true; false when the catalogue does
// not know the code page, name then unchanged.
bool CatalogueHeaderCharset(uint32_t codePage, WideChar* name);

// Sets *codePage to the internet encoding of the name, matched without
// regard to ASCII case, and returns true; false for a null or unknown name,
// *codePage then not written.
bool CatalogueInternetEncoding(const WideChar* name, uint32_t* codePage);

}  // namespace qvmime::platform
