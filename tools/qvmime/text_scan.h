// Line ends and bytes of text files that pack attaches: canonical CR LF line
// ends written as the file streams through, and what the bytes are (UTF-8,
// ASCII, fit for a 7bit or 8bit body) learnt in a first pass.
#ifndef QVMIME_TOOLS_QVMIME_TEXT_SCAN_H
#define QVMIME_TOOLS_QVMIME_TEXT_SCAN_H

#include <cstddef>
#include <string>

namespace qvmime::tool {

// Turns every line end (LF, CR LF, or a CR alone) into CR LF, across any
// cut of the input.
class LineEndCanonicalizer {
public:
    // Appends the canonical form of data to *out; with end, also the line
    // end of a CR that was last.
    void Convert(const char* data, size_t length, bool end, std::string* out);

private:
    bool pendingCarriageReturn_ = false;
};

// Learns what a file's bytes are, fed in pieces.
class TextScanner {
public:
    void Feed(const char* data, size_t length);
    void Finish();

    bool IsUtf8() const { return utf8_; }
    bool IsAscii() const { return ascii_; }
    // Whether the bytes can be a 7bit or 8bit body: no NUL, no line longer
    // than 998 bytes.
    bool FitsLines() const { return !nul_ && longestLine_ <= kLongestLine; }

private:
    static constexpr size_t kLongestLine = 998;

    std::string carry_;  // the start of a UTF-8 sequence cut by a piece
    bool utf8_ = true;
    bool ascii_ = true;
    bool nul_ = false;
    size_t line_ = 0;
    size_t longestLine_ = 0;
};

}  // namespace qvmime::tool

#endif
