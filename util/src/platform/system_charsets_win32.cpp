/*
 * Turns a character set name into a code page, then UTF-8 into UTF-16 and that into bytes of the
 * code page. The multi-language COM service finds the code page, and the answer is kept in a map
 * shared by all threads. WideCharToMultiByte is tried first for the conversion; the service's own
 * converter runs only when that fails. Wherever the service is used, a ComScope must be declared
 * before the MultiLanguage object, so that the interface is released before COM is closed for the
 * thread.
 */
#include <windows.h>
#include <mlang.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/system_charsets.h"
#include "qvmime/qvmime_util.h"
#include "utf8_text.h"

namespace qvmime::util::platform {
namespace {

// Not in the toolchain's import libraries: the published values.
constexpr CLSID kMultiLanguageClass = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
constexpr IID kMultiLanguage2Interface = {0xDCCFC164, 0x2B38, 0x11D2, {0xB7, 0xEC, 0x00, 0xC0, 0x4F, 0x8F, 0x5D, 0x9A}};

// COM for the calling thread for as long as a call needs the service; a
// thread in a single-threaded apartment keeps it, and the balancing
// CoUninitialize follows only a successful initialisation.
class ComScope {
public:
    ComScope() {
        HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (result == RPC_E_CHANGED_MODE) result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE means that COM was already open on this thread; the call still counts and needs
        // its own CoUninitialize.
        initialised_ = result == S_OK || result == S_FALSE;
    }
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_ = false;
};

// Owns one reference to the service. When creation fails, get() returns null, which callers check
// before use.
class MultiLanguage {
public:
    MultiLanguage() {
        void* object = nullptr;
        if (SUCCEEDED(CoCreateInstance(kMultiLanguageClass, nullptr, CLSCTX_INPROC_SERVER, kMultiLanguage2Interface,
                                       &object))) {
            service_ = static_cast<IMultiLanguage2*>(object);
        }
    }
    ~MultiLanguage() {
        if (service_ != nullptr) service_->Release();
    }
    MultiLanguage(const MultiLanguage&) = delete;
    MultiLanguage& operator=(const MultiLanguage&) = delete;
    IMultiLanguage2* get() const { return service_; }

private:
    IMultiLanguage2* service_ = nullptr;
};

UINT AskCodePage(IMultiLanguage2* service, const std::string& charset) {
    std::u16string name = Utf8ToUtf16(charset);
    BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(name.data()), static_cast<UINT>(name.size()));
    if (text == nullptr) return 0;
    MIMECSETINFO info = {};
    HRESULT result = service->GetCharsetInfo(text, &info);
    SysFreeString(text);
    // The encoding used for text in transit, which can differ from the Windows code page of the
    // same family; 0 stands for a name the service does not know.
    return SUCCEEDED(result) ? info.uiInternetEncoding : 0;
}

// The code pages found, by character-set name as given: the service is
// asked once per name.
UINT CodePageOf(const std::string& charset) {
    static std::mutex lock;
    static std::map<std::string, UINT> known;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = known.find(charset);
        if (found != known.end()) return found->second;
    }
    // The lock is not held while the service is asked, so two threads may both look up a new name;
    // emplace then keeps the first entry.
    ComScope com;
    MultiLanguage service;
    UINT codePage = service.get() == nullptr ? 0 : AskCodePage(service.get(), charset);
    std::lock_guard<std::mutex> guard(lock);
    known.emplace(charset, codePage);
    return codePage;
}

}  // namespace

uint32_t Utf8ToSystemCharset(std::string_view text, const std::string& charset, std::string* out) {
    UINT codePage = CodePageOf(charset);
    if (codePage == 0) return MIMEUTIL_E_UNKNOWN_CHARSET;
    std::u16string wide = Utf8ToUtf16(text);
    // WideCharToMultiByte fails for a count of 0, so an empty text is answered here, after the
    // name has been checked.
    if (wide.empty()) {
        out->clear();
        return 0;
    }
    auto* units = reinterpret_cast<const wchar_t*>(wide.data());
    int count = static_cast<int>(wide.size());
    // The first call only measures. Flags of 0 and null default-character arguments are required
    // by some code pages, such as UTF-7 and the ISO-2022 family, which reject the call otherwise.
    int size = WideCharToMultiByte(codePage, 0, units, count, nullptr, 0, nullptr, nullptr);
    if (size > 0) {
        std::string bytes(static_cast<size_t>(size), '\0');
        if (WideCharToMultiByte(codePage, 0, units, count, bytes.data(), size, nullptr, nullptr) == size) {
            *out = std::move(bytes);
            return 0;
        }
    }
    // Code pages that the system converter does not write (the ISO-2022 and
    // EUC families on some systems) go through the service's own.
    ComScope com;
    MultiLanguage service;
    if (service.get() == nullptr) return MIMEUTIL_E_NOT_REPRESENTABLE;
    std::vector<WCHAR> source(wide.begin(), wide.end());
    UINT sourceSize = static_cast<UINT>(source.size());
    UINT targetSize = 0;
    DWORD mode = 0;
    // Compared with S_OK because S_FALSE, itself a success code, reports a conversion the service
    // does not support.
    if (service.get()->ConvertStringFromUnicode(&mode, codePage, source.data(), &sourceSize, nullptr, &targetSize) !=
            S_OK ||
        targetSize == 0) {
        return MIMEUTIL_E_NOT_REPRESENTABLE;
    }
    std::string bytes(targetSize, '\0');
    // The measuring call writes to both mode and sourceSize, so they are set again before the real
    // conversion starts from the first unit.
    mode = 0;
    sourceSize = static_cast<UINT>(source.size());
    if (service.get()->ConvertStringFromUnicode(&mode, codePage, source.data(), &sourceSize, bytes.data(),
                                                &targetSize) != S_OK) {
        return MIMEUTIL_E_NOT_REPRESENTABLE;
    }
    bytes.resize(targetSize);
    *out = std::move(bytes);
    return 0;
}

}  // namespace qvmime::util::platform
