#include "headers/header_text_writer.h"

#include <cstring>

namespace qvmime {

namespace {
constexpr char kLineBreak[] = "\r\n";
constexpr char kFoldedLineBreak[] = "\r\n ";

// From a line break (CR LF, a lone CR or a lone LF), past it and every
// following line that is empty or holds only SPACE and TAB: such a line in
// a header reads as the end of the block to some readers. Returns the start
// of the next line that holds more, or the end of the text.
const char* SkipBlankLines(const char* lineBreak) {
    const char* next = lineBreak;
    for (;;) {
        next += (next[0] == '\r' && next[1] == '\n') ? 2 : 1;
        const char* content = next + std::strspn(next, " \t");
        if (content[0] == '\0') return content;
        if (content[0] != '\r' && content[0] != '\n') return next;
        next = content;
    }
}
}  // namespace

uint32_t WriteRawText(MIMELibOutputStream* stream, const char* text) {
    if (text == nullptr) return stream->Write(nullptr, 0, 0);
    return stream->Write(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)),
                         0);
}

uint32_t WriteHeaderText(MIMELibOutputStream* stream, const char* text) {
    if (text == nullptr) return stream->Write(nullptr, 0, 0);
    const char* rest = text;
    for (;;) {
        size_t run = std::strcspn(rest, "\r\n");
        if (rest[run] == '\0') {
            // The final run; a text without line breaks is this one write.
            if (run == 0 && rest != text) return 0;
            return stream->Write(reinterpret_cast<const uint8_t*>(rest), static_cast<uint32_t>(run), 0);
        }
        if (run != 0) {
            uint32_t code = stream->Write(reinterpret_cast<const uint8_t*>(rest), static_cast<uint32_t>(run), 0);
            if (code != 0) return code;
        }
        rest = SkipBlankLines(rest + run);
        // Nothing but blank lines up to the end: no line break is written.
        if (rest[0] == '\0') return 0;
        // The next line must start with white space, or it would begin a new
        // header line.
        bool folded = rest[0] == ' ' || rest[0] == '\t';
        const char* lineBreak = folded ? kLineBreak : kFoldedLineBreak;
        uint32_t code = stream->Write(reinterpret_cast<const uint8_t*>(lineBreak),
                                      static_cast<uint32_t>(std::strlen(lineBreak)), 0);
        if (code != 0) return code;
    }
}

}  // namespace qvmime
