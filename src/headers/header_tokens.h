// The two small text routines on which the header and parameter parsers
// rest, also used by the header check of QVMIMEIsValidMIME.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/heap_string.h"

namespace qvmime {

// Bytes ScanToken copies at most in one call. Callers give it a buffer of
// kTokenBufferSize + 1 bytes so that they can store a terminator after the
// copied bytes.
constexpr uint32_t kTokenBufferSize = 1024;

// Copies bytes of input into output until the first byte that is one of the
// characters of delimiters (null: no delimiters), the end of the input, or
// kTokenBufferSize copied bytes, whichever comes first. A delimiter that ends
// the scan is consumed but not copied, and *delimiterIndex becomes its
// 1-based position in delimiters (the first position when a character occurs
// twice); otherwise *delimiterIndex is 0. Returns the bytes consumed: the
// copied bytes plus one when a delimiter ended the scan. Does not terminate
// output. A length of 0 returns 0.
uint32_t ScanToken(const uint8_t* input, uint32_t length, const char* delimiters, char* output,
                   uint32_t* delimiterIndex);

// The first byte of text that is not white space (space, TAB, LF, VT, FF,
// CR; bytes 0x80 and above never are); the terminator for a text of white
// space only; null for null.
const char* SkipWhiteSpace(const char* text);

// text, or "" for null (for log events, which take no null text).
inline const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Whether the byte is one of the six white-space bytes above.
inline bool IsWhiteSpaceByte(uint8_t byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// A name, value or parameter text while its field is being read in pieces.
// It grows geometrically and knows its length, so that a text of any size
// (a line of many megabytes) is read in time linear in its size; the parser
// moves it into the library string once the text is complete. Appending may
// throw std::bad_alloc, like any allocation inside the library.
class PendingText {
public:
    bool IsEmpty() const { return text_.empty(); }
    void Append(const char* bytes, size_t n) {
        touched_ = true;
        text_.append(bytes, n);
    }
    // Makes target hold the text (empty when only empty pieces came) and
    // starts over; a text that never got a piece leaves target alone.
    void MoveTo(HeapString& target) {
        if (touched_) target.Assign(text_.c_str());
        std::string().swap(text_);
        touched_ = false;
    }

private:
    std::string text_;
    bool touched_ = false;
};

// One scan step of the header and parameter parsers: terminates the copied
// bytes in token (kTokenBufferSize + 1 bytes) and appends them to target,
// without their leading white space while target is still empty. NUL bytes
// are dropped: a library string cannot hold them, and dropping them
// wherever they stand keeps the result the same for any cut of the input.
void AppendToken(PendingText& target, char* token, uint32_t copied);

// Advances used over the NUL bytes at data[used..length): header text drops
// them wherever they stand, also where the parsers look at one byte (after a
// line break, between fields).
inline void SkipNulBytes(const uint8_t* data, uint32_t length, uint32_t& used) {
    while (used < length && data[used] == 0) ++used;
}

// How ReadFoldedText stopped.
enum class FoldedTextEnd {
    kNeedMore,  // the input ran out (also right after a line break)
    kStop,      // the stop character was read (consumed)
    kFieldEnd,  // a line break followed by a byte that is not SPACE or TAB
};

// What a fold leaves of the line break and the SPACE or TAB after it.
enum class FoldRule {
    kKeepWhiteSpace,  // only the line break goes (values: "a" CR LF " b" is "a b")
    kJoin,            // the break and that one byte go (names: "char" CR LF " set" is "charset")
};

// Where a parameter value stands in double quotes while it is read: there a
// stop character is text, and a backslash takes the byte after it as text.
// Outside quotes a backslash only keeps a double quote after it from opening
// quotes.
struct QuoteState {
    bool inQuotes = false;
    bool escaped = false;  // a backslash was the last byte
};

// Reads text of a header field from data[used..length) into target (scan
// steps as AppendToken) until the stop character (none when it is NUL), the
// end of the field or the end of the input, and advances used. A line break
// (CR LF or a lone LF) followed by SPACE or TAB is a fold, unfolded as fold
// says; white space that then reaches a still-empty target is skipped like
// any leading white space. A line break followed by any other byte ends the
// field, and that byte is not consumed; when the input ends right after it,
// lineEnded keeps the state for the next call, except that a call with
// length 0 ends the field at once. A CR not followed by LF in the same
// input is dropped. NUL bytes are dropped everywhere, between a line break
// and the byte that decides on it included.
// With quotes, double quotes open and close quoted text, and quotes keeps
// the state between calls: within quotes the stop character and the byte
// after a backslash (unless it is a line break) are text, and outside them
// a double quote after a backslash is. Quotes and backslashes are kept in
// target as they stand.
FoldedTextEnd ReadFoldedText(const uint8_t* data, uint32_t length, uint32_t& used, char stop, FoldRule fold,
                             PendingText& target, bool& lineEnded, QuoteState* quotes = nullptr);

}  // namespace qvmime
