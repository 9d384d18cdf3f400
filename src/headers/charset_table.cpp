/*
 * Translates between code page numbers and character-set names in both directions. The narrow-name
 * overload runs the wide one and converts its result, so both give the same answer for a code
 * page. The rows are constant and shared, which lets the lookups run in any order without setup.
 */
#include "headers/charset_table.h"

#include <iterator>

#include "platform/charset_service.h"

namespace qvmime {
namespace {

// Both searches walk the rows from the top, so order matters only between rows that share a key.
// Moving the 50222 row above the 50220 one would change what the table gives for "iso-2022-jp".
constexpr CharsetRow kRows[] = {
    {"US-ASCII", 20127},
    {"DIN_66003", 20106},
    {"NS_4551-1", 20108},
    {"SEN_850200_B", 20107},
    {"_autodetect", 50932},
    {"_autodetect_kr", 50949},
    {"big5", 950},
    {"csISO2022JP", 50221},
    {"euc-kr", 51949},
    {"gb2312", 936},
    {"hz-gb-2312", 52936},
    {"ibm852", 852},
    {"ibm866", 866},
    {"irv", 20105},
    {"iso-2022-jp", 50220},
    {"iso-2022-jp", 50222},
    {"iso-2022-kr", 50225},
    {"iso-8859-1", 28591},
    {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},
    {"koi8-r", 20866},
    {"ks_c_5601", 949},
    {"shift_jis", 932},
    {"unicode", 1200},
    {"unicodeFEFF", 1201},
    {"utf-7", 65000},
    {"utf-8", 65001},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"windows-874", 874},
    {"x-euc", 51932},
};

// The two code pages answered without the service.
constexpr uint32_t kCentralEuropeanCodePage = 1250;
// Not a table row: 0 maps to "US-ASCII", but that name maps back to 20127 when the table answers,
// so the round trip does not restore 0.
constexpr uint32_t kDefaultCodePage = 0;

// Folds without the C library's locale, so a match cannot vary with the process's settings.
unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares as _stricmp does for equality: ASCII letters by their lower-case
// forms, every other byte as it is.
bool EqualNoCase(const char* a, const char* b) {
    // No length check is needed: for "utf-7" and "utf-78" the sixth bytes are NUL and '8', which
    // differ, so the loop stops before either pointer passes its terminator.
    for (;; ++a, ++b) {
        const unsigned char x = FoldAscii(static_cast<unsigned char>(*a));
        const unsigned char y = FoldAscii(static_cast<unsigned char>(*b));
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

}  // namespace

const CharsetRow* CharsetTable::begin() { return std::begin(kRows); }
const CharsetRow* CharsetTable::end() { return std::end(kRows); }

// The result points into the constant array; it stays valid for the whole run and must not be
// freed.
const CharsetRow* CharsetTable::FindCodePage(uint32_t codePage) {
    for (const CharsetRow& row : kRows) {
        if (row.codePage == codePage) return &row;
    }
    return nullptr;
}

const CharsetRow* CharsetTable::FindName(const char* name) {
    if (name == nullptr) return nullptr;
    for (const CharsetRow& row : kRows) {
        if (EqualNoCase(row.name, name)) return &row;
    }
    return nullptr;
}

bool CodePageToCharset(uint32_t codePage, WideHeapString& name) {
    if (codePage == kCentralEuropeanCodePage) {
        name.Assign("windows-1250");
        return true;
    }
    if (codePage == kDefaultCodePage) {
        name.Assign("US-ASCII");
        return true;
    }
    WideChar found[platform::kCharsetNameUnits] = {};
    if (platform::HeaderCharsetOfCodePage(codePage, found)) {
        name.Assign(found);
        return true;
    }
    if (const CharsetRow* row = CharsetTable::FindCodePage(codePage)) {
        name.Assign(row->name);
        return true;
    }
    return false;
}

bool CodePageToCharset(uint32_t codePage, HeapString& name) {
    WideHeapString wide;
    // The argument's type selects the wide overload, so this is no recursion. The lookup fills a
    // local, and name is touched only after it succeeds.
    if (!CodePageToCharset(codePage, wide)) return false;
    name.Assign(wide.text());
    return true;
}

bool CharsetToCodePage(const char* name, uint32_t* codePage) {
    if (name == nullptr) return false;
    const WideHeapString wide(name);
    // Without a wide text the service is skipped, yet the table can still answer, since it
    // compares the narrow name: "KOI8-R" gives 20866 there.
    if (wide.text() != nullptr && platform::InternetEncodingOfCharset(wide.text(), codePage)) return true;
    if (const CharsetRow* row = CharsetTable::FindName(name)) {
        *codePage = row->codePage;
        return true;
    }
    return false;
}

}  // namespace qvmime
