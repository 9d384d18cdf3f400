// Base64 stream stages: chained in front of another MIMELibOutputStream, they
// encode or decode a body while it flows through. Input may be cut anywhere;
// the output never depends on the cuts. Write allocates nothing.
#pragma once

#include <cstdint>

#include "sinks/held_body.h"
#include "sinks/output_stream.h"

namespace qvmime {

// Encodes to base64 lines of 72 characters, each followed by CR LF; the last
// line is shorter and has no CR LF, and "=" padding never starts a line.
// Every full line (74 bytes) is one write to next; the end call passes the
// last line as one more write, even when it is empty (data of a multiple of
// 54 bytes, or no data). The end flag is never passed on: the output goes on
// after the body. Returns 0 or the first failing code of next, at once; with
// no next, swallows everything.
class Base64EncodeStream : public MIMELibOutputStream {
public:
    static constexpr uint32_t kLineLength = 72;

    explicit Base64EncodeStream(MIMELibOutputStream* next) : next_(next) {}

    uint32_t Close() override { return 1; }
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;

private:
    uint32_t PassFullLine();
    uint32_t Finish();

    MIMELibOutputStream* next_;  // not owned
    uint8_t triple_[3] = {};
    uint32_t tripleCount_ = 0;
    uint8_t line_[80] = {};
    uint32_t lineLength_ = 0;
};

// What a new Base64EncodeStream writes for a whole body given in one write
// with the end flag, made from the body's bytes when it is read out of a
// memory sink (sinks/held_body.h). The bytes must outlive it.
class HeldBase64Body : public HeldBody {
public:
    HeldBase64Body(const uint8_t* data, uint32_t length);
    uint32_t size() const override { return size_; }
    void MakeFront(uint8_t* out, uint32_t room) const override;

private:
    const uint8_t* data_;
    uint32_t length_;
    uint32_t size_;
};

// Decodes base64 tolerantly: bytes outside the alphabet and "=" are skipped
// wherever they stand. A group with "=" in third place gives one byte, with
// "=" in fourth place two, anywhere in the data; a group with "=" in first or
// second place gives nothing. A last group of two or three characters gives
// one or two bytes. Decoded bytes reach next in chunks of 3000 bytes (fewer
// only where short groups left less than 3 bytes of room); the end call
// passes the rest with the end flag set, even when it is empty. Returns 0 or
// the first failing code of next, at once; with no next, swallows everything.
class Base64DecodeStream : public MIMELibOutputStream {
public:
    static constexpr uint32_t kChunkSize = 3000;

    explicit Base64DecodeStream(MIMELibOutputStream* next) : next_(next) {}

    uint32_t Close() override { return 1; }
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;

private:
    uint32_t DecodeRun(const uint8_t*& p, const uint8_t* stop);
    uint32_t CommitGroup();
    void AppendGroup();

    MIMELibOutputStream* next_;  // not owned
    uint8_t group_[4] = {};
    uint32_t groupCount_ = 0;
    // Slack for whole-word stores and the vector unit's 32-byte blocks.
    uint8_t out_[kChunkSize + 16] = {};
    uint32_t outCount_ = 0;
};

}  // namespace qvmime
