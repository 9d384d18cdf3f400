// Code-page conversion of the Linux build. UTF-8 (also the stand-in for the
// ANSI code page) is converted here directly; the ISO-2022, EUC and HZ forms
// are rewritten into their base code page as Windows does
// (platform/derived_code_pages.h); every other code page goes through iconv
// by the name in the table below, with the few bytes that Windows' tables
// read otherwise than iconv's read as Windows reads them. Results follow the
// Windows calls: invalid input becomes U+FFFD, characters the code page
// cannot hold become "?", a zero-sized output asks for the size, and a too
// small output fails with 122 without a partial result.
#include <errno.h>
#include <iconv.h>

#include <bit>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "base/result_codes.h"
#include "platform/derived_code_pages.h"
#include "platform/platform.h"
#include "qvcommon/utf16_to_utf8.h"

namespace qvmime::platform {

namespace {

static_assert(std::endian::native == std::endian::little, "the UTF-16LE buffers are read as char16_t");

struct CodePageName {
    uint32_t codePage;
    const char* iconvName;
};

constexpr CodePageName kCodePageNames[] = {
    {437, "CP437"},           {737, "CP737"},           {775, "CP775"},           {850, "CP850"},
    {852, "CP852"},           {855, "IBM855"},          {857, "IBM857"},          {860, "IBM860"},
    {861, "IBM861"},          {862, "IBM862"},          {863, "IBM863"},          {864, "IBM864"},
    {865, "IBM865"},          {866, "CP866"},           {869, "IBM869"},          {874, "CP874"},
    {932, "CP932"},           {936, "CP936"},           {949, "CP949"},           {950, "BIG5"},
    {1200, "UTF-16LE"},       {1201, "UTF-16BE"},       {1250, "CP1250"},         {1251, "CP1251"},
    {1252, "CP1252"},         {1253, "CP1253"},         {1254, "CP1254"},         {1255, "CP1255"},
    {1256, "CP1256"},         {1257, "CP1257"},         {1258, "CP1258"},         {1361, "JOHAB"},
    {10000, "MACINTOSH"},     {10007, "MS-MAC-CYRILLIC"}, {10017, "MACUKRAINIAN"}, {10029, "MAC-CENTRALEUROPE"},
    {12000, "UTF-32LE"},      {12001, "UTF-32BE"},      {20127, "ASCII"},
    {20866, "KOI8-R"},        {20932, "EUC-JP"},        {21866, "KOI8-U"},        {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},    {28593, "ISO-8859-3"},    {28594, "ISO-8859-4"},    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},    {28597, "ISO-8859-7"},    {28598, "ISO-8859-8"},    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},   {28605, "ISO-8859-15"},   {38598, "ISO-8859-8"},    {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"},   {50222, "ISO-2022-JP"},   {50225, "ISO-2022-KR"},   {51932, "EUC-JP"},
    {51936, "GB2312"},        {51949, "EUC-KR"},        {52936, "HZ-GB-2312"},    {54936, "GB18030"},
    {65000, "UTF-7"},
};

// Bytes of single-byte code pages that Windows' table reads otherwise than
// iconv's: older editions of a standard, or a national variant.
struct ByteReading {
    uint32_t codePage;
    unsigned char byte;
    char16_t unit;
};

constexpr ByteReading kWindowsReadings[] = {
    {1255, 0xCA, 0x05BA},   // HEBREW POINT HOLAM HASER FOR VAV
    {10000, 0xBD, 0x2126},  // OHM SIGN and INCREMENT for the Greek letters
    {10000, 0xC6, 0x2206},
    {10007, 0xB6, 0x2202},  // PARTIAL DIFFERENTIAL
    {21866, 0xAE, 0x045E},  // the Belarusian letters of Windows' KOI8-U
    {21866, 0xBE, 0x040E},
    {28597, 0xA1, 0x02BD},  // the 1987 edition's reversed and plain commas
    {28597, 0xA2, 0x02BC},
    {28598, 0xAF, 0x203E},  // OVERLINE
};

// Bytes in 0x80-0x9F that iconv rejects and Windows reads as the C1 control
// of the same value: the places that its tables of these code pages leave
// open there.
struct ControlRange {
    uint32_t codePage;
    unsigned char first;
    unsigned char last;
};

constexpr ControlRange kControlRanges[] = {
    {864, 0x80, 0x9F},  {869, 0x80, 0x9F},  {874, 0x80, 0x9F},  {932, 0x80, 0x80},  {949, 0x80, 0x80},
    {1250, 0x80, 0x9F}, {1251, 0x80, 0x9F}, {1252, 0x80, 0x9F}, {1253, 0x80, 0x9F}, {1254, 0x80, 0x9F},
    {1255, 0x80, 0x9F}, {1256, 0x80, 0x9F}, {1257, 0x80, 0x9F}, {1258, 0x80, 0x9F}, {1361, 0x80, 0x83},
};

constexpr uint32_t kAsciiCodePage = 20127;

// How Windows reads a byte that iconv rejects, or -1 when Windows rejects it
// too. Its US-ASCII drops the high bit.
int WindowsReadingOfRejectedByte(uint32_t codePage, unsigned char byte) {
    for (const ByteReading& reading : kWindowsReadings) {
        if (reading.codePage == codePage && reading.byte == byte) return reading.unit;
    }
    if (codePage == kAsciiCodePage) return byte & 0x7F;
    for (const ControlRange& range : kControlRanges) {
        if (range.codePage == codePage && byte >= range.first && byte <= range.last) return byte;
    }
    return -1;
}

// Whether the two bytes have the shape of a pair of a double-byte code page
// (so that a pair its table leaves open counts as one character).
bool IsUnknownPair(uint32_t codePage, char first, char second) {
    const auto lead = static_cast<unsigned char>(first);
    const auto trail = static_cast<unsigned char>(second);
    switch (codePage) {
        case 932:
            if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) return false;
            break;
        case 936:
        case 949:
        case 950:
            if (lead < 0x81 || lead > 0xFE) return false;
            break;
        default:
            return false;
    }
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// The byte that iconv reads but Windows reads otherwise, first at or after s.
const char* NextWindowsReading(uint32_t codePage, const char* s, const char* end) {
    bool any = false;
    for (const ByteReading& reading : kWindowsReadings) any = any || reading.codePage == codePage;
    if (!any) return end;
    for (; s < end; ++s) {
        for (const ByteReading& reading : kWindowsReadings) {
            if (reading.codePage == codePage && reading.byte == static_cast<unsigned char>(*s)) return s;
        }
    }
    return end;
}


constexpr uint32_t kUtf8CodePage = 65001;
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kDefaultChar = u'?';
constexpr size_t kIconvChunk = 4096;

bool IsUtf8(uint32_t codePage) { return codePage == kAnsiCodePage || codePage == kUtf8CodePage; }

const char* IconvName(uint32_t codePage) {
    for (const CodePageName& entry : kCodePageNames) {
        if (entry.codePage == codePage) return entry.iconvName;
    }
    return nullptr;
}

// Decodes UTF-8; each maximal invalid subsequence becomes one U+FFFD.
void DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out) {
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        uint32_t need = 0;
        uint32_t cp = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0Fu;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no encoded surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07u;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        uint32_t got = 0;
        while (got < need && j < n) {
            const unsigned char c = s[j];
            const unsigned char lo = got == 0 ? low : 0x80;
            const unsigned char hi = got == 0 ? high : 0xBF;
            if (c < lo || c > hi) break;
            cp = (cp << 6) | (c & 0x3Fu);
            ++got;
            ++j;
        }
        if (got < need) {
            out.push_back(kReplacement);
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i = j;
    }
}

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// iconv descriptors kept per thread between conversions: opening one costs
// far more than converting a header word (glibc loads its conversion module
// anew when no descriptor of it is open), and the words of one header text
// name their character sets again and again. A descriptor is taken out while
// it converts, so a nested conversion opens its own; the cache holds a few,
// and the oldest makes room.
class DescriptorCache {
public:
    DescriptorCache() = default;
    DescriptorCache(const DescriptorCache&) = delete;
    DescriptorCache& operator=(const DescriptorCache&) = delete;
    ~DescriptorCache() {
        for (const Entry& entry : entries_) {
            if (entry.descriptor != kNoDescriptor) iconv_close(entry.descriptor);
        }
    }

    iconv_t Take(const char* to, const char* from) {
        for (Entry& entry : entries_) {
            if (entry.descriptor != kNoDescriptor && entry.to == to && entry.from == from) {
                const iconv_t descriptor = entry.descriptor;
                entry.descriptor = kNoDescriptor;
                iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
                return descriptor;
            }
        }
        return iconv_open(to, from);
    }

    void Give(const char* to, const char* from, iconv_t descriptor) {
        Entry* slot = &entries_[next_];
        for (Entry& entry : entries_) {
            if (entry.descriptor == kNoDescriptor) {
                slot = &entry;
                break;
            }
        }
        if (slot == &entries_[next_]) next_ = (next_ + 1) % kEntries;
        if (slot->descriptor != kNoDescriptor) iconv_close(slot->descriptor);
        *slot = Entry{to, from, descriptor};
    }

private:
    static constexpr size_t kEntries = 6;
    // The names come from the code-page table, so their addresses identify
    // them.
    struct Entry {
        const char* to = nullptr;
        const char* from = nullptr;
        iconv_t descriptor = kNoDescriptor;
    };
    Entry entries_[kEntries];
    size_t next_ = 0;
};

thread_local DescriptorCache descriptors;

constexpr char kWideName[] = "UTF-16LE";

class Converter {
public:
    Converter(const char* to, const char* from) : to_(to), from_(from), cd_(descriptors.Take(to, from)) {}
    ~Converter() {
        if (ok()) descriptors.Give(to_, from_, cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != kNoDescriptor; }

    // Converts as much of the input as it can into out. Returns 0 when all of
    // it was taken, or the errno that stopped it (EILSEQ, EINVAL).
    int Run(const char*& in, size_t& inLeft, std::string& out) {
        char chunk[kIconvChunk];
        for (;;) {
            char* outPtr = chunk;
            size_t outLeft = sizeof chunk;
            char** inPtr = in == nullptr ? nullptr : const_cast<char**>(&in);
            const size_t result = iconv(cd_, inPtr, in == nullptr ? nullptr : &inLeft, &outPtr, &outLeft);
            const int error = result == static_cast<size_t>(-1) ? errno : 0;
            out.append(chunk, sizeof chunk - outLeft);
            if (error == E2BIG) continue;
            return error;
        }
    }
    void Flush(std::string& out) {
        const char* none = nullptr;
        size_t zero = 0;
        Run(none, zero, out);
    }

private:
    const char* to_;
    const char* from_;
    iconv_t cd_;
};

bool IconvToWide(uint32_t codePage, const char* s, size_t n, std::u16string& out) {
    Converter converter(kWideName, IconvName(codePage));
    if (!converter.ok()) return false;
    std::string bytes;
    const auto append = [&bytes](char16_t unit) {
        bytes.append(reinterpret_cast<const char*>(&unit), sizeof unit);
    };
    const char* const end = s + n;
    while (s < end) {
        // The bytes before the next one that Windows reads otherwise go
        // through iconv; that one is read as Windows reads it.
        const char* special = NextWindowsReading(codePage, s, end);
        size_t left = static_cast<size_t>(special - s);
        while (left > 0) {
            const int error = converter.Run(s, left, bytes);
            if (error == 0) break;
            if (error != EILSEQ) {  // an incomplete character at the end
                append(kReplacement);
                s += left;
                left = 0;
                break;
            }
            const int reading = WindowsReadingOfRejectedByte(codePage, static_cast<unsigned char>(*s));
            append(reading >= 0 ? static_cast<char16_t>(reading) : kReplacement);
            // A pair that the table leaves open is one character, as on Windows.
            const size_t skip = reading < 0 && left >= 2 && IsUnknownPair(codePage, s[0], s[1]) ? 2 : 1;
            s += skip;
            left -= skip;
        }
        if (special < end) {
            append(static_cast<char16_t>(WindowsReadingOfRejectedByte(codePage, static_cast<unsigned char>(*special))));
            s = special + 1;
        }
    }
    converter.Flush(bytes);
    out.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t));
    return true;
}

bool IconvFromWide(const char* name, const char16_t* s, size_t n, std::string& out) {
    Converter converter(name, kWideName);
    if (!converter.ok()) return false;
    const char* in = reinterpret_cast<const char*>(s);
    size_t inLeft = n * sizeof(char16_t);
    while (inLeft > 0) {
        const int error = converter.Run(in, inLeft, out);
        if (error == 0) break;
        // The default character goes through the converter too, so that a
        // stateful encoding stays in step.
        const char* question = reinterpret_cast<const char*>(&kDefaultChar);
        size_t questionLeft = sizeof kDefaultChar;
        converter.Run(question, questionLeft, out);
        if (error != EILSEQ) break;
        const char16_t unit = *reinterpret_cast<const char16_t*>(in);
        size_t skip = 1;
        if (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) {
            const char16_t next = *reinterpret_cast<const char16_t*>(in + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) skip = 2;
        }
        in += skip * sizeof(char16_t);
        inLeft -= skip * sizeof(char16_t);
    }
    converter.Flush(out);
    return true;
}

// Hands the result over as the Windows calls do: its size when asked for
// it, else the whole of it or, when it does not fit, nothing. A conversion
// that yields nothing fails, as a count of 0 does there.
template <typename Unit, typename Text>
uint32_t Deliver(const Text& result, Unit* dst, int dstUnits, int* units) {
    if (result.empty() || result.size() > static_cast<size_t>(INT_MAX)) return codes::kInvalidParameter;
    const int size = static_cast<int>(result.size());
    if (dstUnits != 0) {
        if (size > dstUnits) return codes::kInsufficientBuffer;
        std::memcpy(dst, result.data(), result.size() * sizeof(Unit));
    }
    *units = size;
    return 0;
}

bool BadArguments(const void* src, int srcLength, const void* dst, int dstUnits) {
    return src == nullptr || srcLength == 0 || srcLength < -1 || dstUnits < 0 || (dstUnits > 0 && dst == nullptr);
}

uint32_t ConvertToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits, int* units) {
    const DerivedCodePage* derived = FindDerivedCodePage(codePage);
    if (derived != nullptr && derived->whole) {
        return DerivedMultiByteToWide(codePage, src, srcLength, dst, dstUnits, units);
    }
    if (BadArguments(src, srcLength, dst, dstUnits)) return codes::kInvalidParameter;
    // A terminated text ends in exactly one terminator. It is added here, not
    // converted: some converters (UTF-7) take a NUL for an invalid byte.
    const bool terminated = srcLength == -1;
    const size_t n = terminated ? std::strlen(src) : static_cast<size_t>(srcLength);
    std::u16string result;
    if (IsUtf8(codePage)) {
        DecodeUtf8(reinterpret_cast<const unsigned char*>(src), n, result);
    } else if (IconvName(codePage) == nullptr || !IconvToWide(codePage, src, n, result)) {
        return codes::kInvalidParameter;
    }
    if (terminated) result.push_back(u'\0');
    return Deliver(result, dst, dstUnits, units);
}

uint32_t ConvertFromWide(uint32_t codePage, const WideChar* src, int srcLength, char* dst, int dstBytes, int* bytes) {
    if (BadArguments(src, srcLength, dst, dstBytes)) return codes::kInvalidParameter;
    size_t n = static_cast<size_t>(srcLength);
    if (srcLength == -1) {
        n = 0;
        while (src[n] != 0) ++n;
        ++n;
    }
    std::string result;
    if (IsUtf8(codePage)) {
        qvcommon::AppendUtf16AsUtf8(src, n, result);
    } else {
        const char* name = IconvName(codePage);
        if (name == nullptr || !IconvFromWide(name, src, n, result)) return codes::kInvalidParameter;
    }
    return Deliver(result, dst, dstBytes, bytes);
}

}  // namespace

bool IsKnownCodePage(uint32_t codePage) { return IsUtf8(codePage) || IconvName(codePage) != nullptr; }

// The conversions work on standard strings, which may throw; like the
// system's own they report a failure instead, so that the library strings
// built on them never throw.
uint32_t MultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits, int* units) {
    try {
        return ConvertToWide(codePage, src, srcLength, dst, dstUnits, units);
    } catch (const std::bad_alloc&) {
        return codes::kNotEnoughMemory;
    }
}

uint32_t WideToMultiByte(uint32_t codePage, const WideChar* src, int srcLength, char* dst, int dstBytes, int* bytes) {
    try {
        return ConvertFromWide(codePage, src, srcLength, dst, dstBytes, bytes);
    } catch (const std::bad_alloc&) {
        return codes::kNotEnoughMemory;
    }
}

}  // namespace qvmime::platform
