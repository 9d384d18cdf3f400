/*
 * Turns a numeric code into a short text by searching a constant table and, when the code is not
 * there, formatting the number itself. The function keeps no state between calls and returns a
 * string of its own, so every code gets some text and the caller never has to handle a miss.
 */
#include "error_texts.h"

#include <cstdio>

#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"

namespace qvmime::util {
namespace {

struct CodeText {
    uint32_t code;
    // Must not be null, since ErrorText builds a std::string straight from it.
    const char* text;
};

// Order matters only if a code is listed twice: the search runs from the top, so the later entry
// would never be reached. Different codes may share a text, as 80 and 183 do.
const CodeText kCodeTexts[] = {
    {0, "success"},
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files"},
    {5, "access denied"},
    {6, "invalid handle"},
    {8, "not enough memory"},
    {14, "out of memory"},
    {19, "medium is write-protected"},
    {29, "write fault"},
    {30, "read fault"},
    {31, "device failure"},
    {32, "file in use"},
    {80, "file exists"},
    {87, "invalid parameter"},
    {110, "cannot open the file"},
    {112, "disk full"},
    {120, "not implemented"},
    {123, "invalid name"},
    {183, "file exists"},
    {206, "name too long"},
    {234, "the buffer is too small"},
    {MIMELIB_E_NO_MEMORY, "cannot make a handle"},
    {MIMELIB_E_SET_HEADER, "cannot set a header field"},
    {MIMELIB_E_NO_HEADER, "no such header field"},
    {MIMELIB_E_NO_PARAM, "no such parameter"},
    {MIMELIB_E_SET_PARAM, "cannot set a parameter"},
    {MIMELIB_E_WRITE_HEADERS, "cannot write a header block"},
    {MIMELIB_E_NO_BOUNDARY, "multipart content type without boundary"},
    {MIMELIB_E_NO_CONTENT_TYPE, "multipart entity without content type"},
    {MIMELIB_S_PENDING, "waiting for part data"},
    {MIMELIB_E_CALLBACK_REFUSED, "refused by a callback"},
    {MIMELIB_E_NO_CHARSET, "no character set for the code page"},
    {MIMELIB_E_NO_PART, "no such part"},
    {MIMELIB_E_ADD_PART, "cannot add a part"},
    {MIMELIB_E_NOT_MULTIPART, "not multipart"},
    {MIMELIB_E_PART_IS_STREAM, "content is a stream"},
    {MIMELIB_E_PART_IS_BUFFER, "content is in memory"},
    {MIMELIB_E_PART_IS_FILE, "content is in a file"},
    {MIMELIB_E_PART_IS_MULTIPART, "entity is multipart"},
    {MIMELIB_E_NO_CONTENT, "no content"},
    {MIMEUTIL_E_NO_FILE_NAME, "no file name"},
    {MIMEUTIL_E_UNKNOWN_CHARSET, "unknown character set"},
    {MIMEUTIL_E_NOT_REPRESENTABLE, "a character has no form in the character set"},
    {MIMEUTIL_E_INVALID_TEXT, "the text is not well-formed"},
    {MIMEUTIL_E_NO_SAFE_NAME, "no usable file name"},
    {MIMEUTIL_E_NOT_TEXT, "no body to read"},
};

// Codes up to this value are shown in decimal, larger ones in hexadecimal.
constexpr uint32_t kLargestDecimalCode = 0xFFFF;

}  // namespace

std::string ErrorText(uint32_t code) {
    for (const CodeText& entry : kCodeTexts) {
        // Zero matches the first entry, so it gives "success" and not "error 0".
        if (entry.code == code) return entry.text;
    }
    char text[32];
    // Both formats take the same single unsigned argument, so one call serves either. 65535 gives
    // "error 65535" and 65536 gives "error 0x00010000"; the longest result is 16 characters plus
    // the terminator, which fits the buffer.
    std::snprintf(text, sizeof text, code <= kLargestDecimalCode ? "error %u" : "error 0x%08X", code);
    return text;
}

}  // namespace qvmime::util
