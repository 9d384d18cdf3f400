// The character-set catalogue of the system's multi-language service. A
// lookup that the process has not answered before initialises COM for the
// calling thread, makes its own service object, asks one question, releases
// the object and balances the initialisation, so a caller's own COM state is
// as it was afterwards. The answer, known or not, is remembered for the rest
// of the process, so a repeated lookup touches neither COM nor the service.
// What the service does not know, the library's own catalogue answers.
#include <windows.h>
#include <objbase.h>
#include <mlang.h>
#include <oleauto.h>

#include <cstddef>

#include "platform/charset_catalogue.h"
#include "platform/charset_service.h"
#include "platform/win32/charset_answer_cache.h"
#include "platform/win32/last_error_keeper.h"

namespace qvmime::platform {
namespace {

using win32::CachedAnswer;
using win32::CharsetAnswerCache;
using win32::CharsetName;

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

// A name as the service matches it: ASCII letters in lower case, the rest
// of the room zero, so that two spellings of one name share an entry.
struct NameKey {
    WideChar units[kCharsetNameUnits];
    bool operator==(const NameKey&) const = default;
};

// Real mail uses a handful of character sets; the rooms leave space for many
// more, and a message that names more only evicts older answers.
constexpr size_t kRememberedCodePages = 64;
constexpr size_t kRememberedNames = 128;

constinit CharsetAnswerCache<uint32_t, CharsetName, kRememberedCodePages> codePageAnswers;
constinit CharsetAnswerCache<NameKey, uint32_t, kRememberedNames> nameAnswers;
// Code pages that the service's converter cannot convert at all.
constexpr size_t kRememberedUnconvertible = 32;
constinit CharsetAnswerCache<uint32_t, bool, kRememberedUnconvertible> unconvertibleCodePages;

// False for a name too long for the service's records, which no entry of
// its catalogue can match.
bool MakeNameKey(const WideChar* name, NameKey* key) {
    *key = NameKey{};
    for (size_t i = 0; name[i] != 0; ++i) {
        if (i + 1 >= kCharsetNameUnits) return false;
        const WideChar unit = name[i];
        key->units[i] = unit >= L'A' && unit <= L'Z' ? static_cast<WideChar>(unit - L'A' + L'a') : unit;
    }
    return true;
}

// Each Ask puts the service's answer, known or not, into *answer. False when
// the service could not be asked (no COM for the thread, no object): such an
// outcome is not the service's answer and is not remembered. COM may change
// the thread's last-error value on its way; it is put back.
bool AskHeaderCharset(uint32_t codePage, CachedAnswer<CharsetName>* answer) {
    *answer = CachedAnswer<CharsetName>{};
    const win32::LastErrorKeeper keep;
    ComScope com;
    if (!com.usable()) return false;
    ServiceObject service;
    if (service.get() == nullptr) return false;
    MIMECPINFO info{};
    if (service.get()->GetCodePageInfo(codePage, 0, &info) != S_OK) return true;
    // The record's name is copied with a terminator inside the room even if
    // the service filled every unit.
    size_t i = 0;
    for (; i + 1 < kCharsetNameUnits && info.wszHeaderCharset[i] != 0; ++i) {
        answer->value.units[i] = info.wszHeaderCharset[i];
    }
    answer->value.units[i] = 0;
    answer->known = true;
    return true;
}

bool AskInternetEncoding(const WideChar* name, CachedAnswer<uint32_t>* answer) {
    *answer = CachedAnswer<uint32_t>{};
    const win32::LastErrorKeeper keep;
    ComScope com;
    if (!com.usable()) return false;
    ServiceObject service;
    if (service.get() == nullptr) return false;
    BSTR charset = SysAllocString(name);
    if (charset == nullptr) return false;
    MIMECSETINFO info{};
    const HRESULT result = service.get()->GetCharsetInfo(charset, &info);
    SysFreeString(charset);
    if (result != S_OK) return true;
    answer->known = true;
    answer->value = info.uiInternetEncoding;
    return true;
}

// The service's conversion of the bytes; 0 when it fails.
uint32_t ConvertWith(IMultiLanguage2* service, uint32_t codePage, const char* src, uint32_t srcBytes, WideChar* dst,
                     uint32_t dstUnits) {
    DWORD mode = 0;
    UINT sourceSize = srcBytes;
    UINT units = dstUnits;
    if (service->ConvertStringToUnicode(&mode, codePage, const_cast<CHAR*>(src), &sourceSize, dst, &units) != S_OK) {
        return 0;
    }
    return units <= dstUnits ? units : 0;
}

}  // namespace

bool HeaderCharsetOfCodePage(uint32_t codePage, WideChar* name) {
    CachedAnswer<CharsetName> answer{};
    if (!codePageAnswers.Find(codePage, &answer)) {
        if (AskHeaderCharset(codePage, &answer)) codePageAnswers.Remember(codePage, answer);
    }
    if (!answer.known) return CatalogueHeaderCharset(codePage, name);
    for (size_t i = 0; i < kCharsetNameUnits; ++i) name[i] = answer.value.units[i];
    return true;
}

bool InternetEncodingOfCharset(const WideChar* name, uint32_t* codePage) {
    if (name == nullptr) return false;
    NameKey key;
    if (!MakeNameKey(name, &key)) return CatalogueInternetEncoding(name, codePage);
    CachedAnswer<uint32_t> answer{};
    if (!nameAnswers.Find(key, &answer)) {
        if (AskInternetEncoding(name, &answer)) nameAnswers.Remember(key, answer);
    }
    if (!answer.known) return CatalogueInternetEncoding(name, codePage);
    *codePage = answer.value;
    return true;
}

uint32_t ConvertWithCharsetService(uint32_t codePage, const char* src, uint32_t srcBytes, WideChar* dst,
                                   uint32_t dstUnits) {
    if (src == nullptr || dst == nullptr || srcBytes == 0 || dstUnits == 0) return 0;
    CachedAnswer<bool> unconvertible{};
    if (unconvertibleCodePages.Find(codePage, &unconvertible)) return 0;
    const win32::LastErrorKeeper keep;
    ComScope com;
    if (!com.usable()) return 0;
    ServiceObject service;
    if (service.get() == nullptr) return 0;
    const uint32_t units = ConvertWith(service.get(), codePage, src, srcBytes, dst, dstUnits);
    if (units == 0) {
        // A code page in which the service cannot convert even one letter
        // is not worth a COM set-up the next time.
        WideChar letter[1];
        if (ConvertWith(service.get(), codePage, "a", 1, letter, 1) != 1) {
            unconvertibleCodePages.Remember(codePage, CachedAnswer<bool>{true, true});
        }
    }
    return units;
}

}  // namespace qvmime::platform
