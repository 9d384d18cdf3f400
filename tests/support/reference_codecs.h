// Plain codecs that do the work of the codec stages one byte at a time, the
// obvious way: the oracles the codec tests hold the fast stages against, and
// the baselines of the codec benchmarks. Each writes exactly what its stage
// writes (for the quoted-printable decoder: the same bytes).
#pragma once

#include <cstdint>

#include "sinks/output_stream.h"

namespace qvmime::reference {


// Indexed by a six-bit value: 0 gives 'A', 26 'a', 52 '0', 62 '+' and 63 '/'. Base64Value is the
// inverse.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Collects three bytes, turns them into four characters and passes the text on line by line. The
// partial triple and line are kept between writes, so the cuts in the input do not affect the
// output.
class ReferenceBase64Encode : public MIMELibOutputStream {
public:
    explicit ReferenceBase64Encode(MIMELibOutputStream* next) : next_(next) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        for (uint32_t i = 0; i < length; ++i) {
            triple_[count_++] = data[i];
            if (count_ == 3) {
                // Splits 24 bits into four groups of six. "Man" is 77, 97, 110 and gives 19, 22,
                // 5, 46, which is "TWFu".
                AddChar(triple_[0] >> 2);
                AddChar((triple_[0] & 3) << 4 | triple_[1] >> 4);
                AddChar((triple_[1] & 15) << 2 | triple_[2] >> 6);
                AddChar(triple_[2] & 63);
                count_ = 0;
                // The length grows in fours and so meets 72 exactly, after 54 input bytes. With
                // the line break a line takes 74 of the 80 bytes.
                if (length_ >= 72) {
                    line_[length_++] = '\r';
                    line_[length_++] = '\n';
                    const uint32_t code = next_->Write(line_, length_, 0);
                    length_ = 0;
                    if (code != 0) {
                        return code;
                    }
                }
            }
        }
        if (!end) {
            return 0;
        }
        // One byte left over gives two characters and "==", two give three and "=". "M" is 77 and
        // becomes 19 and 16, so "TQ==".
        if (count_ > 0) {
            const int pad = 3 - count_;
            while (count_ < 3) {
                triple_[count_++] = 0;
            }
            AddChar(triple_[0] >> 2);
            AddChar((triple_[0] & 3) << 4 | triple_[1] >> 4);
            if (pad < 2) {
                AddChar((triple_[1] & 15) << 2 | triple_[2] >> 6);
            }
            for (int i = 0; i < pad; ++i) {
                line_[length_++] = '=';
            }
            count_ = 0;
        }
        // The last line gets no line break, and the next stream sees the end flag as 0. If nothing
        // is left, this is an empty write.
        const uint32_t code = next_->Write(line_, length_, 0);
        length_ = 0;
        return code;
    }

private:
    void AddChar(int value) { line_[length_++] = static_cast<uint8_t>(kAlphabet[value]); }
    MIMELibOutputStream* next_;
    uint8_t triple_[3] = {};
    int count_ = 0;
    uint8_t line_[80] = {};
    uint32_t length_ = 0;
};

// '=' gets 64, one above the real values, so the decoder can store it in a group like a digit.
// Characters with -1 are skipped.
inline int Base64Value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 64;
    return -1;
}

// Gathers four values at a time and decodes them into a buffer of its own. Line breaks and other
// foreign characters are ignored wherever they stand, even within a group.
class ReferenceBase64Decode : public MIMELibOutputStream {
public:
    explicit ReferenceBase64Decode(MIMELibOutputStream* next) : next_(next) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        for (uint32_t i = 0; i < length; ++i) {
            const int value = Base64Value(data[i]);
            if (value < 0) {
                continue;
            }
            // A full group waits until the next usable character or the end. This leaves at most
            // one group to decode at the end.
            if (count_ == 4) {
                DecodeGroup();
                // Keeps room for three bytes, the most a group can yield, so DecodeGroup needs no
                // check of its own, not even for the last group.
                if (3000 - outCount_ < 3) {
                    const uint32_t code = next_->Write(out_, outCount_, 0);
                    outCount_ = 0;
                    if (code != 0) {
                        return code;
                    }
                }
            }
            group_[count_++] = value;
        }
        if (!end) {
            return 0;
        }
        // Fills a short group as if '=' had been written: "TQ" decodes like "TQ==" to the byte 77.
        // Without any input the group is all padding and yields nothing.
        while (count_ < 4) {
            group_[count_++] = 64;
        }
        DecodeGroup();
        const uint32_t code = next_->Write(out_, outCount_, 1);
        outCount_ = 0;
        return code;
    }

private:
    void DecodeGroup() {
        // Reset before the early returns, so that a padded group also makes way for the next one.
        count_ = 0;
        // Fewer than two real values hold no complete byte.
        if (group_[0] == 64 || group_[1] == 64) {
            return;
        }
        // For "TWFu" the values 19, 22, 5, 46 give 76 | 1 = 77, then 96 | 1 = 97, then 64 | 46 =
        // 110.
        out_[outCount_++] = static_cast<uint8_t>(group_[0] << 2 | group_[1] >> 4);
        if (group_[2] == 64) {
            return;
        }
        out_[outCount_++] = static_cast<uint8_t>((group_[1] & 15) << 4 | group_[2] >> 2);
        if (group_[3] == 64) {
            return;
        }
        out_[outCount_++] = static_cast<uint8_t>((group_[2] & 3) << 6 | group_[3]);
    }
    MIMELibOutputStream* next_;
    int group_[4] = {};
    int count_ = 0;
    uint8_t out_[3000] = {};
    uint32_t outCount_ = 0;
};

// Printable characters that the encoder escapes all the same. '=' and a '.' at the line start are
// tested by the caller.
inline bool IsSpecial(uint8_t b) {
    switch (b) {
        case '!': case '"': case '#': case '$': case '@': case '[': case '\\':
        case ']': case '^': case '`': case '{': case '|': case '}': case '~':
            return true;
        default:
            return false;
    }
}

// Builds one output line at a time. A blank or tab is held back until the next byte shows whether
// it may stand as it is: before a line break or the end it is escaped, otherwise written plainly.
class ReferenceQuotedPrintableEncode : public MIMELibOutputStream {
public:
    explicit ReferenceQuotedPrintableEncode(MIMELibOutputStream* next) : next_(next) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        // Without data, only the end flag causes a call to the next stream, and then even for an
        // empty line.
        if (length == 0) {
            if (!end) {
                return 0;
            }
            EncodeHeld();
            return Pass();
        }
        uint32_t code = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t b = data[i];
            const bool last = end && i + 1 == length;
            // Breaks are copied unchanged and each byte ends a line, so "\r\n" leads to two calls,
            // the second with "\n" alone.
            if (b == '\r' || b == '\n') {
                EncodeHeld();
                line_[length_++] = b;
                if ((code = Pass()) != 0) {
                    return code;
                }
            } else if (b == ' ' || b == '\t') {
                // Only the last blank of a run stays held: "a", two blanks and "\n" become "a
                // =20\n".
                WriteHeld();
                held_ = true;
                heldChar_ = b;
            } else if (b < 33 || b > 126 || b == '=' || IsSpecial(b) || (b == '.' && length_ == 0)) {
                WriteHeld();
                Escape(b);
            } else {
                WriteHeld();
                line_[length_++] = b;
            }
            // A line has at most 71 characters before a byte. A held blank, an escape and the soft
            // break add 1 + 3 + 3, so 78 of the 80 bytes are used at most.
            if (length_ >= 72 || last) {
                if (last) {
                    EncodeHeld();
                } else {
                    // The '=' that follows protects the blank from standing at the line end, so it
                    // needs no escape.
                    WriteHeld();
                    line_[length_++] = '=';
                    line_[length_++] = '\r';
                    line_[length_++] = '\n';
                }
                if ((code = Pass()) != 0) {
                    return code;
                }
            }
        }
        return code;
    }

private:
    // The high half comes first: 0xE9 gives 14 and 9, written as "=E9".
    void Escape(uint8_t b) {
        line_[length_++] = '=';
        line_[length_++] = static_cast<uint8_t>("0123456789ABCDEF"[b >> 4]);
        line_[length_++] = static_cast<uint8_t>("0123456789ABCDEF"[b & 15]);
    }
    void WriteHeld() {
        if (held_) {
            line_[length_++] = heldChar_;
            held_ = false;
        }
    }
    void EncodeHeld() {
        if (held_) {
            Escape(heldChar_);
            held_ = false;
        }
    }
    uint32_t Pass() {
        const uint32_t code = next_->Write(line_, length_, 0);
        length_ = 0;
        return code;
    }
    MIMELibOutputStream* next_;
    uint8_t line_[80] = {};
    uint32_t length_ = 0;
    bool held_ = false;
    uint8_t heldChar_ = 0;
};

inline int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes byte by byte into a buffer of its own that it passes on when full
// and at the end; the same bytes as the stage, in other pieces.
class ReferenceQuotedPrintableDecode : public MIMELibOutputStream {
public:
    explicit ReferenceQuotedPrintableDecode(MIMELibOutputStream* next) : next_(next) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t b = data[i];
            // The state outlives the call, so an escape may be split between writes. In "=E9", '='
            // leads to kFirst, 'E' to kSecond, and '9' completes 14 * 16 + 9 = 233.
            switch (state_) {
                case kPlain:
                    if (b == '=') {
                        state_ = kFirst;
                    } else if (uint32_t code = Put(b); code != 0) {
                        return code;
                    }
                    break;
                case kSoftBreak:
                    if (b == '\n') {
                        // A break ends here without output. If another character comes instead,
                        // '=' and that character are written, but the blanks between them are
                        // gone: "= x" becomes "=x".
                        state_ = kPlain;
                    } else if (b != ' ' && b != '\t' && b != '\r') {
                        state_ = kPlain;
                        Put('=');
                        Put(b);
                    }
                    break;
                case kFirst:
                    first_ = b;
                    if (HexValue(b) >= 0) {
                        state_ = kSecond;
                    } else if (b == ' ' || b == '\t' || b == '\r') {
                        // A '\n' directly after '=' does not come this way: both bytes are written
                        // as they are.
                        state_ = kSoftBreak;
                    } else {
                        state_ = kPlain;
                        Put('=');
                        Put(b);
                    }
                    break;
                case kSecond:
                    state_ = kPlain;
                    if (HexValue(b) >= 0) {
                        Put(static_cast<uint8_t>(HexValue(first_) * 16 + HexValue(b)));
                    } else {
                        // Not an escape after all, so the three characters are written back: "=4x"
                        // stays "=4x".
                        Put('=');
                        Put(first_);
                        Put(b);
                    }
                    break;
            }
        }
        if (!end) {
            return 0;
        }
        // An escape still open at the end is dropped: "ab=4" gives "ab".
        state_ = kPlain;
        const uint32_t code = next_->Write(out_, count_, 1);
        count_ = 0;
        return code;
    }

private:
    // Passes the buffer on as soon as it is full, so there is room for at least one byte at each
    // entry.
    uint32_t Put(uint8_t b) {
        out_[count_++] = b;
        if (count_ < sizeof out_) {
            return 0;
        }
        const uint32_t code = next_->Write(out_, count_, 0);
        count_ = 0;
        return code;
    }
    enum State { kPlain, kFirst, kSecond, kSoftBreak };
    MIMELibOutputStream* next_;
    State state_ = kPlain;
    // Keeps the character rather than its value, so it can be written back in its own letter case.
    uint8_t first_ = 0;
    uint8_t out_[4096] = {};
    uint32_t count_ = 0;
};

}  // namespace qvmime::reference
