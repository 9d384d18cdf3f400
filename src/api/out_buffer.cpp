/*
 * Copies text of 8-bit or 16-bit characters into buffers that callers supply, with one length
 * value that goes in as room and comes out as size. The exported overloads reduce their text to a
 * pointer and a count and pass it to one of two templates. CheckedCopy reports a short buffer as
 * an error, while PlainCopy cuts the text and returns how much it copied. Both get the needed size
 * from RequiredSize and write through CopyTerminated.
 */
#include "api/out_buffer.h"

#include <cstring>

#include "qvmime/qvmime.h"

namespace qvmime::api {
namespace {

uint32_t RequiredSize(uint32_t textLength) {
    return textLength == 0 ? 0 : textLength + 1;
}

// Copies count characters and a NUL; count is below the buffer's size.
template <typename Char>
void CopyTerminated(const Char* text, uint32_t count, Char* buffer) {
    std::memcpy(buffer, text, count * sizeof(Char));
    buffer[count] = Char(0);
}

template <typename Char>
bool CheckedCopy(const Char* text, uint32_t textLength, Char* buffer, uint32_t* length,
                 uint32_t& error) {
    error = 0;
    if (length == nullptr) {
        error = QVMIME_ERROR_INVALID_PARAMETER;
        return false;
    }
    const uint32_t required = RequiredSize(textLength);
    if (required == 0 || buffer == nullptr || *length == 0) {
        *length = required;
        return true;
    }
    if (*length >= required) {
        CopyTerminated(text, textLength, buffer);
        *length = required;
        return true;
    }
    // *length is at least 1 here, since 0 returned above, so the subtraction cannot wrap. For
    // "hello" the required size is 6: with *length 4 the buffer gets "hel" and a NUL, and *length
    // stays 4.
    CopyTerminated(text, *length - 1, buffer);
    error = QVMIME_ERROR_MORE_DATA;
    return false;
}

template <typename Char>
uint32_t PlainCopy(const Char* text, uint32_t textLength, Char* buffer, uint32_t* length) {
    const uint32_t required = RequiredSize(textLength);
    uint32_t copied = 0;
    if (required != 0 && buffer != nullptr && *length > 0) {
        // For "hello" and *length 4 this copies 3 characters, and *length then becomes 6, so the
        // caller can tell that the text was cut.
        copied = *length >= required ? textLength : *length - 1;
        CopyTerminated(text, copied, buffer);
    }
    *length = required;
    return copied;
}

}  // namespace

bool CopyStringOut(const HeapString& text, char* buffer, uint32_t* length, uint32_t& error) {
    return CheckedCopy(text.text(), text.GetLength(), buffer, length, error);
}

bool CopyStringOut(const char* text, uint32_t textLength, char* buffer, uint32_t* length,
                   uint32_t& error) {
    return CheckedCopy(text, textLength, buffer, length, error);
}

bool CopyWideStringOut(const WideHeapString& text, WideChar* buffer, uint32_t* length,
                       uint32_t& error) {
    return CheckedCopy(text.text(), text.GetLength(), buffer, length, error);
}

uint32_t CopyStringPlain(const HeapString& text, char* buffer, uint32_t* length) {
    return PlainCopy(text.text(), text.GetLength(), buffer, length);
}

uint32_t CopyStringPlain(const char* text, uint32_t textLength, char* buffer, uint32_t* length) {
    return PlainCopy(text, textLength, buffer, length);
}

uint32_t CopyWideStringPlain(const WideHeapString& text, WideChar* buffer, uint32_t* length) {
    return PlainCopy(text.text(), text.GetLength(), buffer, length);
}

}  // namespace qvmime::api
