/*
 * Works on byte streams that arrive in pieces cut anywhere, keeping what is undecided in members
 * between calls. LineEndCanonicalizer holds a CR back until the next byte, or the end, shows
 * whether an LF belongs to it. TextScanner must get Finish after the last Feed, since only then
 * does a sequence still waiting count as broken.
 */
#include "text_scan.h"

#include "text_encoding.h"

namespace qvmime::tool {

void LineEndCanonicalizer::Convert(const char* data, size_t length, bool end, std::string* out) {
    out->reserve(out->size() + length + length / 16 + 2);
    for (size_t i = 0; i < length; ++i) {
        char c = data[i];
        if (pendingCarriageReturn_) {
            pendingCarriageReturn_ = false;
            // CR CR LF gives two line ends: the second CR releases the first, and the LF is
            // swallowed by the second.
            out->append("\r\n");
            if (c == '\n') continue;
        }
        if (c == '\r') {
            pendingCarriageReturn_ = true;
        } else if (c == '\n') {
            out->append("\r\n");
        } else {
            out->push_back(c);
        }
    }
    if (end && pendingCarriageReturn_) {
        pendingCarriageReturn_ = false;
        out->append("\r\n");
    }
}

void TextScanner::Feed(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == 0) nul_ = true;
        if (c >= 0x80) ascii_ = false;
        if (c == '\n' || c == '\r') {
            line_ = 0;
        } else if (++line_ > longestLine_) {
            longestLine_ = line_;
        }
    }
    // Pure ASCII leaves nothing in carry_, so skipping those pieces loses no part of a sequence.
    if (!utf8_ || ascii_) return;
    // Only whole sequences are checked; the start of one cut at the end of
    // the piece waits for the next.
    std::string text = carry_ + std::string(data, length);
    size_t cut = text.size();
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0xC0) {
            // A piece ending in E2 82 needs 3 bytes but has 2, so both wait; E2 82 AC is whole and
            // is checked now.
            size_t needed = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            if (needed > back) cut = text.size() - back;
            break;
        }
        if ((c & 0x80) == 0) break;
    }
    utf8_ = IsValidUtf8(std::string_view(text).substr(0, cut));
    carry_ = text.substr(cut);
}

void TextScanner::Finish() {
    if (!carry_.empty()) utf8_ = false;
}

}  // namespace qvmime::tool
