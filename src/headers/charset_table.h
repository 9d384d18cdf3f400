// Character-set names as MIME uses them and the Windows code pages that
// convert text in them. Both lookups ask the system's character-set service
// first (platform/charset_service.h) and fall back on CharsetTable.
#pragma once

#include <cstdint>

#include "base/heap_string.h"

namespace qvmime {

struct CharsetRow {
    const char* name;
    uint32_t codePage;
};

// The fixed fallback rows, searched from the first. "iso-2022-jp" stands
// twice, so a search by name finds 50220 and a search by code page finds
// the name for both 50220 and 50222.
class CharsetTable {
public:
    static const CharsetRow* begin();
    static const CharsetRow* end();
    // The first row with the code page, or null.
    static const CharsetRow* FindCodePage(uint32_t codePage);
    // The first row whose name equals the text without regard to ASCII case,
    // or null (also for a null text).
    static const CharsetRow* FindName(const char* name);
};

// The header character-set name of a code page. 1250 is "windows-1250" and
// 0 "US-ASCII" without asking the service. On success name receives the
// name and the result is true; otherwise name is left unchanged.
bool CodePageToCharset(uint32_t codePage, WideHeapString& name);
// The same, with the name converted to the ANSI code page.
bool CodePageToCharset(uint32_t codePage, HeapString& name);

// The code page that decodes text labelled with the name (the service's
// internet encoding, else the table's code page). *codePage is written only
// on success; a null name fails.
bool CharsetToCodePage(const char* name, uint32_t* codePage);

}  // namespace qvmime
