// Quoted-printable stream stages: chained in front of another
// MIMELibOutputStream, they encode or decode a body while it flows through.
// Input may be cut anywhere; the text produced never depends on the cuts.
// Write allocates nothing.
#pragma once

#include <cstdint>

#include "sinks/output_stream.h"

namespace qvmime {

// Encodes to quoted-printable. "=", the 14 characters ! " # $ @ [ \ ] ^ ` { | } ~,
// control bytes other than TAB, CR and LF, bytes 0x7F-0xFF and a "." that
// starts an output line become "=" and two upper-case hex digits. CR and LF
// pass through and each ends an output line; a line reaching 72 characters
// gets a soft line break "=" CR LF. A SPACE or TAB is held until the next
// byte shows whether it ends a line: before CR, LF or the end of the data it
// is escaped. One write to next per output line, per CR and per LF; the end
// flag is never passed on. Returns 0 or the first failing code of next, at
// once; with no next, swallows everything.
class QuotedPrintableEncodeStream : public MIMELibOutputStream {
public:
    static constexpr uint32_t kLineLimit = 72;

    explicit QuotedPrintableEncodeStream(MIMELibOutputStream* next) : next_(next) {}

    uint32_t Close() override { return 1; }
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;

private:
    void WriteHeld();
    void EncodeHeld();
    void AppendEscape(uint8_t b);
    uint32_t PassLine();

    MIMELibOutputStream* next_;  // not owned
    uint8_t line_[80] = {};
    uint32_t lineLength_ = 0;  // the held white space is not counted
    bool heldSpace_ = false;
    uint8_t heldChar_ = 0;
};

// Decodes quoted-printable: "=" and two hex digits (either case) give one
// byte; "=" followed by optional SPACE, TAB and CR and then LF is a soft line
// break and vanishes ("=" LF alone included: text stored with LF line ends
// breaks its lines that way); every malformed escape passes through byte for
// byte, and an escape unfinished at the end is dropped. Runs of
// literal bytes go to next straight from the caller's data; each escape
// gives one write of one to three bytes. The write that ends the call's
// input carries the end flag of the call; when the input ends inside an
// escape, an empty write carries it. Returns 0 or the first failing code of
// next, at once; with no next, swallows everything.
//
// With gather set (for a next that takes any cut alike, as the library's own
// memory and file sinks do) the same bytes reach next in fewer writes: the
// pieces of one call are decoded together straight into next's own storage
// where next offers it (Room), else into a buffer that is handed on in
// writes of up to kGatherSize bytes; all of them reach next before the call
// returns.
class MIMELibQuotedPrintableDecodeStream : public MIMELibOutputStream {
public:
    static constexpr uint32_t kGatherSize = 4096;

    explicit MIMELibQuotedPrintableDecodeStream(MIMELibOutputStream* next, bool gather = false)
        : next_(next), gather_(gather) {}

    uint32_t Close() override { return 1; }
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;

private:
    // Each run and each escape's bytes as a write of its own.
    uint32_t WritePieces(const uint8_t* p, const uint8_t* stop, uint32_t end);
    // The call's output gathered (see above).
    uint32_t WriteGathered(const uint8_t* p, const uint8_t* stop, uint32_t end);
    // Completes the escape the last call left unfinished from the first
    // bytes of [p, stop), p moved past it: returns how many bytes it gives
    // (0 to 3; the first in the low byte of *bytes). When they do not finish
    // it either, holds them too (0, p at stop).
    uint32_t CompleteHeld(const uint8_t*& p, const uint8_t* stop, uint32_t* bytes);
    void HoldEscape(const uint8_t* escape, const uint8_t* stop);

    MIMELibOutputStream* next_;  // not owned
    bool gather_ = false;
    uint8_t gatherBuffer_[kGatherSize];
    uint8_t held_[2] = {};
    uint32_t heldLength_ = 0;
};

}  // namespace qvmime
