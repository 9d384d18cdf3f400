#include <errno.h>
#include <iconv.h>
#include <strings.h>

#include <mutex>
#include <vector>

#include "platform/system_charsets.h"
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"

namespace qvmime::util::platform {
namespace {

// Windows code pages whose header names (as the library gives them) iconv
// may not know by that name, but knows as "CP<number>".
const unsigned kWindowsCodePages[] = {437, 850, 852, 866, 874, 932, 936, 949, 950, 1250, 1251, 1252,
                                      1253, 1254, 1255, 1256, 1257, 1258};

// A converter for the name, else for the code page the library names so.
iconv_t OpenConverter(const std::string& charset) {
    iconv_t converter = iconv_open(charset.c_str(), "UTF-8");
    if (converter != reinterpret_cast<iconv_t>(-1)) return converter;
    for (unsigned codePage : kWindowsCodePages) {
        char name[64] = {0};
        QVMIME_U32 length = sizeof name;
        if (!QVMIMEConvertCharsetToString(codePage, name, &length) || strcasecmp(name, charset.c_str()) != 0) continue;
        std::string alias = "CP" + std::to_string(codePage);
        return iconv_open(alias.c_str(), "UTF-8");
    }
    return converter;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converters stay open for the life of the process, one per character set
// and used under one lock: opening and closing them per call loads and
// unloads the converter modules each time, which costs more than the
// conversion and races with other threads doing the same inside the loader.
constexpr size_t kMaxKeptConverters = 32;

struct KeptConverter {
    std::string charset;
    iconv_t converter;
};

// Closes what it keeps when the process ends, so nothing stays allocated.
struct KeptConverters : std::vector<KeptConverter> {
    ~KeptConverters() {
        for (const KeptConverter& entry : *this) iconv_close(entry.converter);
    }
};

std::mutex keptConvertersLock;
KeptConverters keptConverters;

// Under keptConvertersLock: the kept converter for the name, opened (and
// kept while there is room) when new; *kept tells whether it stays open.
iconv_t FindConverter(const std::string& charset, bool* kept) {
    for (const KeptConverter& entry : keptConverters) {
        if (strcasecmp(entry.charset.c_str(), charset.c_str()) == 0) {
            *kept = true;
            // Back to the initial shift state before a new text.
            iconv(entry.converter, nullptr, nullptr, nullptr, nullptr);
            return entry.converter;
        }
    }
    iconv_t converter = OpenConverter(charset);
    *kept = converter != kNoConverter && keptConverters.size() < kMaxKeptConverters;
    if (*kept) {
        try {
            keptConverters.push_back({charset, converter});
        } catch (...) {
            *kept = false;
        }
    }
    return converter;
}

}  // namespace

uint32_t Utf8ToSystemCharset(std::string_view text, const std::string& charset, std::string* out) {
    std::lock_guard<std::mutex> guard(keptConvertersLock);
    bool kept = false;
    iconv_t converter = FindConverter(charset, &kept);
    if (converter == kNoConverter) return MIMEUTIL_E_UNKNOWN_CHARSET;
    // Room for the widest forms (UTF-32, ISO-2022 escapes); grown when short.
    std::vector<char> buffer(text.size() * 4 + 16);
    std::string result;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    uint32_t code = 0;
    for (bool flushing = false;;) {
        char* outPointer = buffer.data();
        size_t outLeft = buffer.size();
        size_t done = flushing ? iconv(converter, nullptr, nullptr, &outPointer, &outLeft)
                               : iconv(converter, &in, &inLeft, &outPointer, &outLeft);
        result.append(buffer.data(), static_cast<size_t>(outPointer - buffer.data()));
        if (done != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (errno == E2BIG) continue;
        code = MIMEUTIL_E_NOT_REPRESENTABLE;
        break;
    }
    if (!kept) iconv_close(converter);
    if (code == 0) *out = std::move(result);
    return code;
}

}  // namespace qvmime::util::platform
