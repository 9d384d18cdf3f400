// The Linux stand-in for the multi-language service: a fixed catalogue of
// IANA character-set names and their aliases, limited to the code pages that
// the conversion layer (iconv with its code-page table) can decode. Its
// answers are the service's: a header name per code page, and per name the
// internet encoding, which may differ from the code page whose header name
// it is ("iso-2022-jp" is the header name of 932 but decodes with 50220).
#include <cstddef>
#include <cstdint>

#include "platform/charset_service.h"

namespace qvmime::platform {
namespace {

// Answers two lookups from constant tables: a code page gives the name to write in a header, and a
// name read from a message gives the code page to decode with. Both scan their table from the top
// and stop at the first hit; a miss returns false and leaves the output untouched. The tables are
// not inverses: 50221 gives "iso-2022-jp", yet that name gives 50220. Every header name also has a
// row in the name table, so a name handed out here can be looked up again. Nothing is modified
// after start-up, so calls need no order and no lock.
struct HeaderName {
    uint32_t codePage;
    // Must stay plain ASCII, since it is widened to 16-bit units one byte at a time with no
    // decoding.
    const char* name;
};

// Header names as the service gives them, lower case except where the
// service itself answers otherwise.
constexpr HeaderName kHeaderNames[] = {
    {437, "ibm437"},
    {850, "ibm850"},
    {852, "ibm852"},
    {866, "cp866"},
    {874, "windows-874"},
    {932, "iso-2022-jp"},
    {936, "gb2312"},
    {949, "ks_c_5601-1987"},
    {950, "big5"},
    {1200, "unicode"},
    {1201, "unicodeFFFE"},
    {1250, "windows-1250"},
    {1251, "windows-1251"},
    {1252, "windows-1252"},
    {1253, "windows-1253"},
    {1254, "windows-1254"},
    {1255, "windows-1255"},
    {1256, "windows-1256"},
    {1257, "windows-1257"},
    {1258, "windows-1258"},
    {20127, "us-ascii"},
    {20866, "koi8-r"},
    {21866, "koi8-u"},
    {28591, "iso-8859-1"},
    {28592, "iso-8859-2"},
    {28593, "iso-8859-3"},
    {28594, "iso-8859-4"},
    {28595, "iso-8859-5"},
    {28596, "iso-8859-6"},
    {28597, "iso-8859-7"},
    {28598, "iso-8859-8"},
    {28599, "iso-8859-9"},
    {28603, "iso-8859-13"},
    {28605, "iso-8859-15"},
    {50220, "iso-2022-jp"},
    {50221, "iso-2022-jp"},
    {50222, "iso-2022-jp"},
    {50225, "iso-2022-kr"},
    {51932, "euc-jp"},
    {51949, "euc-kr"},
    {54936, "GB18030"},
    {65000, "utf-7"},
    {65001, "utf-8"},
};

// One row per spelling, so many rows share a code page, while close names may differ:
// "iso-2022-jp" gives 50220 but "csiso2022jp" gives 50221. The first match wins, so a second row
// that differs only in case would never be reached.
struct NamedEncoding {
    const char* name;
    uint32_t codePage;
};

// Every name and alias the catalogue answers for, with its internet
// encoding. Matched without regard to case.
constexpr NamedEncoding kNames[] = {
    {"utf-8", 65001},
    {"utf8", 65001},
    {"unicode-1-1-utf-8", 65001},
    {"unicode-2-0-utf-8", 65001},
    {"x-unicode20utf8", 65001},
    {"utf-7", 65000},
    {"unicode-1-1-utf-7", 65000},
    {"unicode-2-0-utf-7", 65000},
    {"x-unicode20utf7", 65000},
    {"csunicode11utf7", 65000},
    {"unicode", 1200},
    {"utf-16", 1200},
    {"utf-16le", 1200},
    {"iso-10646-ucs-2", 1200},
    {"ucs-2", 1200},
    {"unicodeFFFE", 1201},
    {"utf-16be", 1201},
    {"us-ascii", 20127},
    {"ascii", 20127},
    {"us", 20127},
    {"ansi_x3.4-1968", 20127},
    {"ansi_x3.4-1986", 20127},
    {"cp367", 20127},
    {"csascii", 20127},
    {"ibm367", 20127},
    {"iso-ir-6", 20127},
    {"iso646-us", 20127},
    {"iso_646.irv:1991", 20127},
    {"iso-8859-1", 28591},
    {"iso8859-1", 28591},
    {"iso_8859-1", 28591},
    {"iso_8859-1:1987", 28591},
    {"iso-ir-100", 28591},
    {"latin1", 28591},
    {"l1", 28591},
    {"ibm819", 28591},
    {"cp819", 28591},
    {"csisolatin1", 28591},
    {"iso-8859-2", 28592},
    {"iso8859-2", 28592},
    {"iso_8859-2", 28592},
    {"iso_8859-2:1987", 28592},
    {"iso-ir-101", 28592},
    {"latin2", 28592},
    {"l2", 28592},
    {"csisolatin2", 28592},
    {"iso-8859-3", 28593},
    {"iso_8859-3", 28593},
    {"iso_8859-3:1988", 28593},
    {"iso-ir-109", 28593},
    {"latin3", 28593},
    {"l3", 28593},
    {"csisolatin3", 28593},
    {"iso-8859-4", 28594},
    {"iso_8859-4", 28594},
    {"iso_8859-4:1988", 28594},
    {"iso-ir-110", 28594},
    {"latin4", 28594},
    {"l4", 28594},
    {"csisolatin4", 28594},
    {"iso-8859-5", 28595},
    {"iso_8859-5", 28595},
    {"iso_8859-5:1988", 28595},
    {"iso-ir-144", 28595},
    {"cyrillic", 28595},
    {"csisolatincyrillic", 28595},
    {"iso-8859-6", 28596},
    {"iso_8859-6", 28596},
    {"iso_8859-6:1987", 28596},
    {"iso-ir-127", 28596},
    {"arabic", 28596},
    {"ecma-114", 28596},
    {"asmo-708", 28596},
    {"csisolatinarabic", 28596},
    {"iso-8859-7", 28597},
    {"iso_8859-7", 28597},
    {"iso_8859-7:1987", 28597},
    {"iso-ir-126", 28597},
    {"greek", 28597},
    {"greek8", 28597},
    {"elot_928", 28597},
    {"ecma-118", 28597},
    {"csisolatingreek", 28597},
    {"iso-8859-8", 28598},
    {"iso_8859-8", 28598},
    {"iso_8859-8:1988", 28598},
    {"iso-ir-138", 28598},
    {"hebrew", 28598},
    {"visual", 28598},
    {"csisolatinhebrew", 28598},
    {"iso-8859-9", 28599},
    {"iso_8859-9", 28599},
    {"iso-ir-148", 28599},
    {"latin5", 28599},
    {"l5", 28599},
    {"csisolatin5", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"iso_8859-15", 28605},
    {"latin-9", 28605},
    {"latin9", 28605},
    {"l9", 28605},
    {"csisolatin9", 28605},
    {"windows-874", 874},
    {"tis-620", 874},
    {"dos-874", 874},
    {"windows-1250", 1250},
    {"x-cp1250", 1250},
    {"windows-1251", 1251},
    {"x-cp1251", 1251},
    {"windows-1252", 1252},
    {"x-ansi", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"cp1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"ibm437", 437},
    {"cp437", 437},
    {"437", 437},
    {"cspc8codepage437", 437},
    {"ibm850", 850},
    {"cp850", 850},
    {"ibm852", 852},
    {"cp852", 852},
    {"cp866", 866},
    {"ibm866", 866},
    {"koi8-r", 20866},
    {"koi", 20866},
    {"koi8", 20866},
    {"koi8r", 20866},
    {"cskoi8r", 20866},
    {"koi8-u", 21866},
    {"koi8-ru", 21866},
    {"shift_jis", 932},
    {"shift-jis", 932},
    {"sjis", 932},
    {"x-sjis", 932},
    {"ms_kanji", 932},
    {"csshiftjis", 932},
    {"cswindows31j", 932},
    {"x-ms-cp932", 932},
    {"iso-2022-jp", 50220},
    {"csiso2022jp", 50221},
    {"euc-jp", 51932},
    {"x-euc-jp", 51932},
    {"x-euc", 51932},
    {"cseucpkdfmtjapanese", 51932},
    {"extended_unix_code_packed_format_for_japanese", 51932},
    {"gb2312", 936},
    {"gbk", 936},
    {"gb_2312-80", 936},
    {"chinese", 936},
    {"csgb2312", 936},
    {"csiso58gb231280", 936},
    {"iso-ir-58", 936},
    {"cp936", 936},
    {"x-gbk", 936},
    {"gb18030", 54936},
    {"big5", 950},
    {"big5-hkscs", 950},
    {"cn-big5", 950},
    {"csbig5", 950},
    {"x-x-big5", 950},
    {"cp950", 950},
    {"ks_c_5601-1987", 949},
    {"ks_c_5601", 949},
    {"ks_c_5601-1989", 949},
    {"ksc_5601", 949},
    {"ksc5601", 949},
    {"korean", 949},
    {"iso-ir-149", 949},
    {"csksc56011987", 949},
    {"euc-kr", 51949},
    {"cseuckr", 51949},
    {"iso-2022-kr", 50225},
    {"csiso2022kr", 50225},
};

// Folds only A to Z, whatever the locale: 'K' (75) becomes 75 - 65 + 97 = 107, 'k'. Digits and
// punctuation pass unchanged, which is why "iso_8859-1" and "iso-8859-1" need separate rows. The
// result is narrowed to one byte, so the caller has to rule out larger units first.
char FoldAscii(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return static_cast<char>(c);
}

// Whether the 16-bit text equals the ASCII name without regard to case.
// Units above 0x7F never match, so no name matches a folded look-alike.
bool SameName(const WideChar* text, const char* name) {
    // Declared outside the loop because the final test needs the position where the scan stopped.
    size_t i = 0;
    // Stops at whichever terminator comes first, so neither string is read past its end.
    for (; text[i] != 0 && name[i] != '\0'; ++i) {
        const auto unit = static_cast<uint32_t>(text[i]);
        // The range test has to come before the folding: U+0161 narrowed to a byte is 0x61 and
        // would pass for 'a'. The unsigned char cast keeps a table byte above 0x7F from being
        // sign-extended into a huge value.
        if (unit > 0x7F || FoldAscii(unit) != FoldAscii(static_cast<unsigned char>(name[i]))) return false;
    }
    // Both strings must end together, or a prefix would count as a match: "latin" against "latin1"
    // stops at index 5 with '1' left over and fails. An empty text matches no row, because no name
    // in the table is empty.
    return text[i] == 0 && name[i] == '\0';
}

}  // namespace

// The caller provides room for kCharsetNameUnits units at name, which is not checked for null.
// Code page 0 has no row, so the ANSI default must be resolved to a real number before the call.
bool HeaderCharsetOfCodePage(uint32_t codePage, WideChar* name) {
    for (const HeaderName& entry : kHeaderNames) {
        if (entry.codePage != codePage) continue;
        size_t i = 0;
        // The bound i + 1 holds back one unit for the terminator, so a name too long for the
        // buffer would be cut, not written past its end.
        for (; entry.name[i] != '\0' && i + 1 < kCharsetNameUnits; ++i) name[i] = static_cast<WideChar>(entry.name[i]);
        name[i] = 0;
        return true;
    }
    return false;
}

// The name must be NUL-terminated and is compared as it stands: " utf-8" with a leading space
// fails on its first unit, so callers trim beforehand. Null and unknown names both give false,
// with no way to tell them apart.
bool InternetEncodingOfCharset(const WideChar* name, uint32_t* codePage) {
    if (name == nullptr) return false;
    for (const NamedEncoding& entry : kNames) {
        if (SameName(name, entry.name)) {
            *codePage = entry.codePage;
            return true;
        }
    }
    return false;
}

// Ignores its arguments and returns 0 for every input. The output buffer is never written, so its
// contents mean nothing after the call.
uint32_t ConvertWithCharsetService(uint32_t, const char*, uint32_t, WideChar*, uint32_t) { return 0; }

}  // namespace qvmime::platform
