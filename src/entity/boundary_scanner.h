// BoundaryScanner: finds the delimiter lines in the body of a multipart
// entity and hands the bytes between them to whoever holds the current part.
//
// A delimiter line is a line break (CR LF, or LF alone), "--", the boundary
// (compared exactly), optional SPACE and TAB, and the line end (CR LF or LF).
// The closing delimiter has "--" right after the boundary, before the
// optional white space; it may also end with the input. A line on which the
// boundary is followed by anything else is part text. The line break before
// "--" belongs to the delimiter and reaches no part; every other byte
// reaches the part in order, possibly in a later call than it arrived.
// Input cut anywhere gives the same result: a candidate is decided only
// when the byte that settles it has come.
//
// Only the bytes of one delimiter candidate are ever withheld between calls
// (line break, "--", the boundary and what follows it on the line up to the
// first byte that rules it out). Runs of many lines go to the part in one
// write.
#pragma once

#include <cstdint>
#include <vector>

namespace qvmime {

class BoundaryScanner {
public:
    // Receives part bytes; returns 0 or a code, which stops the scan.
    using PartWriter = uint32_t (*)(void* context, const uint8_t* data, uint32_t length);

    struct Step {
        uint32_t used = 0;          // bytes of the input consumed
        bool lineComplete = false;  // a whole delimiter line was read (its LF is the last byte used)
        bool closing = false;       // and it is the closing delimiter
    };

    // A null or empty boundary, or one holding CR or LF, is never found: every
    // byte then goes to the part. Drops whatever was withheld.
    void SetBoundary(const char* boundary);

    // Scans data from its start until the bytes run out or a whole delimiter
    // line has been read. Part bytes go to write(context, ...); a null write
    // discards them. Returns 0 or the first code of write; step tells how far
    // the scan got (on an error: up to the bytes handed to write).
    uint32_t Scan(const uint8_t* data, uint32_t length, PartWriter write, void* context, Step& step);

    // The next byte is the first of a line: a delimiter line may begin
    // there without a line break of its own (the body of a multipart entity
    // begins right after the empty line of its header block).
    void StartAfterLineBreak();

    // The input has ended: the bytes withheld reach no part.
    void DropWithheld();

    // The bytes withheld are a closing delimiter that only the line end
    // still lacks: at the end of the input they close the multipart.
    bool HoldsClosingDelimiter() const;

    // Hands the bytes withheld to write(context, ...) (null: discarded) and
    // starts over as after a part byte. Returns 0 or the code of write.
    uint32_t ReleaseWithheld(PartWriter write, void* context);

    // Bytes held back for the next call.
    uint32_t withheld() const { return static_cast<uint32_t>(held_.size()); }

private:
    enum class State {
        kIdle,
        kAfterCR,        // a CR ended the last input
        kMatching,       // a line break and part of "--" and the boundary
        kAfterBoundary,  // the whole boundary
        kAfterDash,      // the boundary and one "-"
        kPadding,        // white space after the boundary (or its "--")
        kLineEndCR,      // and a CR
    };
    enum class RestOutcome { kOpen, kDelimiter, kNotDelimiter };

    uint32_t ScanIdle(const uint8_t* data, uint32_t length, uint32_t& position, PartWriter write,
                      void* context);
    // Takes one byte of the line after the boundary.
    RestOutcome TakeRestByte(uint8_t byte);

    std::vector<uint8_t> pattern_;  // "--" and the boundary; empty when none can match
    std::vector<uint8_t> held_;     // the candidate so far
    State state_ = State::kIdle;
    uint32_t matched_ = 0;          // bytes of pattern_ matched by the candidate
    bool closing_ = false;          // "--" followed the boundary
};

}  // namespace qvmime
