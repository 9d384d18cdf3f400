#include "headers/header_tokens.h"

#include <algorithm>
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

void AppendToken(PendingText& target, char* token, uint32_t copied) {
    // A NUL cannot stand in a text; dropping it here, where every piece of
    // a field passes, keeps the field the same for any cut of its bytes.
    if (std::memchr(token, '\0', copied) != nullptr) {
        copied = static_cast<uint32_t>(std::remove(token, token + copied, '\0') - token);
    }
    token[copied] = '\0';
    const char* start = target.IsEmpty() ? SkipWhiteSpace(token) : token;
    target.Append(start, static_cast<size_t>(token + copied - start));
}

FoldedTextEnd ReadFoldedText(const uint8_t* data, uint32_t length, uint32_t& used, char stop, FoldRule fold,
                             PendingText& target, bool& lineEnded, QuoteState* quotes) {
    constexpr uint32_t kCR = 1;
    constexpr uint32_t kLF = 2;
    constexpr uint32_t kStopCharacter = 3;
    constexpr uint32_t kQuote = 4;
    constexpr uint32_t kBackslash = 5;
    const char plainDelimiters[] = {'\r', '\n', stop, '\0'};
    const char quotedDelimiters[] = {'\r', '\n', stop, '"', '\\', '\0'};
    const char* delimiters = quotes != nullptr ? quotedDelimiters : plainDelimiters;
    char token[kTokenBufferSize + 1];
    for (;;) {
        if (lineEnded) {
            SkipNulBytes(data, length, used);
            if (used == length && length != 0) return FoldedTextEnd::kNeedMore;
            lineEnded = false;
            if (used < length && (data[used] == ' ' || data[used] == '\t')) {
                // Kept, the byte is read by the next scan step like any
                // other byte of the text.
                if (fold == FoldRule::kJoin) ++used;
                continue;
            }
            return FoldedTextEnd::kFieldEnd;
        }
        if (quotes != nullptr && quotes->escaped) {
            SkipNulBytes(data, length, used);
            if (used == length) return FoldedTextEnd::kNeedMore;
            quotes->escaped = false;
            const uint8_t next = data[used];
            if (quotes->inQuotes ? next != '\r' && next != '\n' : next == '"') {
                target.Append(reinterpret_cast<const char*>(data + used), 1);
                ++used;
            }
            continue;
        }
        if (used == length) return FoldedTextEnd::kNeedMore;
        uint32_t delimiter = 0;
        uint32_t consumed = ScanToken(data + used, length - used, delimiters, token, &delimiter);
        AppendToken(target, token, delimiter != 0 ? consumed - 1 : consumed);
        used += consumed;
        if (delimiter == kStopCharacter && (quotes == nullptr || !quotes->inQuotes)) return FoldedTextEnd::kStop;
        if (delimiter == kCR) {
            if (used < length && data[used] == '\n') {
                ++used;
                lineEnded = true;
            }
        } else if (delimiter == kLF) {
            lineEnded = true;
        } else if (delimiter != 0) {
            // Text inside quotes, or a quote or backslash: kept as it stands.
            const char kept = delimiters[delimiter - 1];
            target.Append(&kept, 1);
            if (delimiter == kQuote) quotes->inQuotes = !quotes->inQuotes;
            if (delimiter == kBackslash) quotes->escaped = true;
        }
    }
}

}  // namespace qvmime
