// The character-set catalogue of the system's multi-language service. Every
// lookup initialises COM for the calling thread, makes its own service
// object, asks one question, releases the object and balances the
// initialisation, so a caller's own COM state is as it was afterwards.
#include <windows.h>
#include <objbase.h>
#include <mlang.h>
#include <oleauto.h>

#include <cstddef>

#include "platform/charset_service.h"

namespace qvmime::platform {
namespace {

// The import library of the toolchain does not carry these two, so they are
// defined here with their published values.
constexpr CLSID kMultiLanguageClass = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
constexpr IID kMultiLanguage2Interface = {0xDCCFC164, 0x2B38, 0x11D2, {0xB7, 0xEC, 0x00, 0xC0, 0x4F, 0x8F, 0x5D, 0x9A}};

static_assert(kCharsetNameUnits == MAX_MIMECSET_NAME, "room for a name matches the service's records");

// COM for the calling thread for one lookup. The multithreaded model is
// asked for first; a thread that already chose the single-threaded one gets
// a second, single-threaded call. Either success (S_OK or S_FALSE) is
// balanced by one CoUninitialize when the scope ends.
class ComScope {
public:
    ComScope() {
        HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (result == RPC_E_CHANGED_MODE) result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        usable_ = result == S_OK || result == S_FALSE;
    }
    ~ComScope() {
        if (usable_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return usable_; }

private:
    bool usable_ = false;
};

// One service object, released when the scope ends; null when it cannot be
// made.
class ServiceObject {
public:
    ServiceObject() {
        void* object = nullptr;
        if (CoCreateInstance(kMultiLanguageClass, nullptr, CLSCTX_INPROC_SERVER, kMultiLanguage2Interface, &object) ==
            S_OK) {
            service_ = static_cast<IMultiLanguage2*>(object);
        }
    }
    ~ServiceObject() {
        if (service_ != nullptr) service_->Release();
    }
    ServiceObject(const ServiceObject&) = delete;
    ServiceObject& operator=(const ServiceObject&) = delete;
    IMultiLanguage2* get() const { return service_; }

private:
    IMultiLanguage2* service_ = nullptr;
};

}  // namespace

bool HeaderCharsetOfCodePage(uint32_t codePage, WideChar* name) {
    ComScope com;
    if (!com.usable()) return false;
    ServiceObject service;
    if (service.get() == nullptr) return false;
    MIMECPINFO info{};
    if (service.get()->GetCodePageInfo(codePage, 0, &info) != S_OK) return false;
    // The record's name is copied with a terminator inside the room even if
    // the service filled every unit.
    size_t i = 0;
    for (; i + 1 < kCharsetNameUnits && info.wszHeaderCharset[i] != 0; ++i) name[i] = info.wszHeaderCharset[i];
    name[i] = 0;
    return true;
}

bool InternetEncodingOfCharset(const WideChar* name, uint32_t* codePage) {
    if (name == nullptr) return false;
    ComScope com;
    if (!com.usable()) return false;
    ServiceObject service;
    if (service.get() == nullptr) return false;
    BSTR charset = SysAllocString(name);
    if (charset == nullptr) return false;
    MIMECSETINFO info{};
    const HRESULT result = service.get()->GetCharsetInfo(charset, &info);
    SysFreeString(charset);
    if (result != S_OK) return false;
    *codePage = info.uiInternetEncoding;
    return true;
}

uint32_t ConvertWithCharsetService(uint32_t codePage, const char* src, uint32_t srcBytes, WideChar* dst,
                                   uint32_t dstUnits) {
    if (src == nullptr || dst == nullptr || srcBytes == 0 || dstUnits == 0) return 0;
    ComScope com;
    if (!com.usable()) return 0;
    ServiceObject service;
    if (service.get() == nullptr) return 0;
    DWORD mode = 0;
    UINT sourceSize = srcBytes;
    UINT units = dstUnits;
    if (service.get()->ConvertStringToUnicode(&mode, codePage, const_cast<CHAR*>(src), &sourceSize, dst, &units) !=
        S_OK) {
        return 0;
    }
    return units <= dstUnits ? units : 0;
}

}  // namespace qvmime::platform
