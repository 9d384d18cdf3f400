// The character-set service of the Linux build: the library's own catalogue.
// The conversion layer covers every code page the catalogue names, so there
// is no converter of the service's own.
#include "platform/charset_catalogue.h"
#include "platform/charset_service.h"

namespace qvmime::platform {

bool HeaderCharsetOfCodePage(uint32_t codePage, WideChar* name) { return CatalogueHeaderCharset(codePage, name); }

bool InternetEncodingOfCharset(const WideChar* name, uint32_t* codePage) {
    return CatalogueInternetEncoding(name, codePage);
}

uint32_t ConvertWithCharsetService(uint32_t, const char*, uint32_t, WideChar*, uint32_t) { return 0; }

}  // namespace qvmime::platform
