#include "headers/header_tokens.h"

#include <cstring>

namespace qvmime {

uint32_t ScanToken(const uint8_t* input, uint32_t length, const char* delimiters, char* output,
                   uint32_t* delimiterIndex) {
    *delimiterIndex = 0;
    if (length == 0) return 0;
    // The scan never looks past the bytes it could copy, so the window is
    // at most kTokenBufferSize bytes. Each delimiter is searched with memchr
    // in the part of the window before the earliest one found so far.
    uint32_t window = length < kTokenBufferSize ? length : kTokenBufferSize;
    uint32_t stop = window;
    if (delimiters != nullptr) {
        for (uint32_t i = 0; delimiters[i] != '\0'; ++i) {
            if (stop == 0) break;
            const void* hit = std::memchr(input, static_cast<unsigned char>(delimiters[i]), stop);
            if (hit != nullptr) {
                stop = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - input);
                *delimiterIndex = i + 1;
            }
        }
    }
    std::memcpy(output, input, stop);
    return *delimiterIndex != 0 ? stop + 1 : stop;
}

const char* SkipWhiteSpace(const char* text) {
    if (text == nullptr) return nullptr;
    while (*text != '\0' && IsWhiteSpaceByte(static_cast<uint8_t>(*text))) ++text;
    return text;
}

void AppendToken(HeapString& target, char* token, uint32_t copied) {
    token[copied] = '\0';
    target.Append(target.IsEmpty() ? SkipWhiteSpace(token) : token);
}

}  // namespace qvmime
