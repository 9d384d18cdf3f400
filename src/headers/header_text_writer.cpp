#include "headers/header_text_writer.h"

#include <cstring>

namespace qvmime {

namespace {
constexpr char kLineBreak[] = "\r\n";
constexpr char kFoldedLineBreak[] = "\r\n ";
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
        rest += run;
        // CR LF is one line break; a lone CR or a lone LF is one as well.
        rest += (rest[0] == '\r' && rest[1] == '\n') ? 2 : 1;
        // The next line must start with white space, or it would begin a new
        // header line (or, when empty, end the header block).
        bool folded = rest[0] == ' ' || rest[0] == '\t';
        const char* lineBreak = folded ? kLineBreak : kFoldedLineBreak;
        uint32_t code = stream->Write(reinterpret_cast<const uint8_t*>(lineBreak),
                                      static_cast<uint32_t>(std::strlen(lineBreak)), 0);
        if (code != 0) return code;
    }
}

}  // namespace qvmime
