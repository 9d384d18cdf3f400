#include "codecs/quoted_printable_stream.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace qvmime {

namespace {

constexpr uint8_t kEscapeChar = '=';
constexpr uint8_t kDot = '.';
constexpr char kHexDigits[] = "0123456789ABCDEF";

enum ByteClass : uint8_t { kLiteral, kEscaped, kWhiteSpace, kLineEnd, kDotClass };

constexpr std::array<ByteClass, 256> kClasses = [] {
    std::array<ByteClass, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = b >= 33 && b <= 126 ? kLiteral : kEscaped;
    }
    for (const char c : std::string_view("!\"#$@[\\]^`{|}~=")) {
        table[static_cast<uint8_t>(c)] = kEscaped;
    }
    table['\t'] = kWhiteSpace;
    table[' '] = kWhiteSpace;
    table['\r'] = kLineEnd;
    table['\n'] = kLineEnd;
    table[kDot] = kDotClass;
    return table;
}();

// Value of a hex digit of either case, or -1.
constexpr std::array<int8_t, 256> kHexValues = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 10; ++i) {
        table['0' + i] = static_cast<int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<int8_t>(10 + i);
        table['a' + i] = static_cast<int8_t>(10 + i);
    }
    return table;
}();

inline bool IsSoftBreakSpace(uint8_t b) { return b == ' ' || b == '\t' || b == '\r'; }

}  // namespace

// ---- QuotedPrintableEncodeStream ----

void QuotedPrintableEncodeStream::WriteHeld() {
    if (heldSpace_) {
        line_[lineLength_++] = heldChar_;
        heldSpace_ = false;
    }
}

void QuotedPrintableEncodeStream::AppendEscape(uint8_t b) {
    line_[lineLength_] = kEscapeChar;
    line_[lineLength_ + 1] = static_cast<uint8_t>(kHexDigits[b >> 4]);
    line_[lineLength_ + 2] = static_cast<uint8_t>(kHexDigits[b & 15]);
    lineLength_ += 3;
}

void QuotedPrintableEncodeStream::EncodeHeld() {
    if (heldSpace_) {
        AppendEscape(heldChar_);
        heldSpace_ = false;
    }
}

uint32_t QuotedPrintableEncodeStream::PassLine() {
    const uint32_t code = next_->Write(line_, lineLength_, 0);
    lineLength_ = 0;
    return code;
}

uint32_t QuotedPrintableEncodeStream::Write(const uint8_t* data, uint32_t length, uint32_t end) {
    if (next_ == nullptr) {
        return 0;
    }
    if (length == 0) {
        if (end == 0) {
            return 0;
        }
        EncodeHeld();
        return PassLine();
    }
    const uint8_t* p = data;
    const uint8_t* const stop = data + length;
    uint32_t code = 0;
    while (p < stop) {
        const uint8_t b = *p;
        ByteClass byteClass = kClasses[b];
        if (byteClass == kDotClass) {
            byteClass = lineLength_ == 0 ? kEscaped : kLiteral;
        }
        switch (byteClass) {
            case kLineEnd:
                EncodeHeld();
                line_[lineLength_++] = b;
                ++p;
                if ((code = PassLine()) != 0) {
                    return code;
                }
                break;
            case kWhiteSpace:
                WriteHeld();
                heldSpace_ = true;
                heldChar_ = b;
                ++p;
                break;
            case kLiteral: {
                WriteHeld();
                line_[lineLength_++] = b;
                ++p;
                // The rest of a run of literal bytes, up to the line limit;
                // "." inside a line is literal.
                const size_t room = lineLength_ < kLineLimit ? kLineLimit - lineLength_ : 0;
                const uint8_t* const runStop =
                    static_cast<size_t>(stop - p) < room ? stop : p + room;
                const uint8_t* q = p;
                while (q < runStop && (kClasses[*q] == kLiteral || kClasses[*q] == kDotClass)) {
                    ++q;
                }
                std::memcpy(line_ + lineLength_, p, static_cast<size_t>(q - p));
                lineLength_ += static_cast<uint32_t>(q - p);
                p = q;
                break;
            }
            default:
                WriteHeld();
                AppendEscape(b);
                ++p;
                break;
        }
        const bool last = end != 0 && p == stop;
        if (lineLength_ >= kLineLimit || last) {
            if (last) {
                EncodeHeld();
            } else {
                WriteHeld();
                line_[lineLength_++] = kEscapeChar;
                line_[lineLength_++] = '\r';
                line_[lineLength_++] = '\n';
            }
            if ((code = PassLine()) != 0) {
                return code;
            }
        }
    }
    return code;
}

// ---- MIMELibQuotedPrintableDecodeStream ----

uint32_t MIMELibQuotedPrintableDecodeStream::Write(const uint8_t* data, uint32_t length,
                                                   uint32_t end) {
    if (next_ == nullptr) {
        return 0;
    }
    const uint8_t* p = data;
    const uint8_t* const stop = data + length;
    uint32_t code = 0;
    bool endPassed = false;
    // A piece carries the end flag when no input of this call follows it.
    const auto pass = [&](const uint8_t* bytes, size_t n) {
        const uint32_t last = end != 0 && p == stop ? 1 : 0;
        endPassed = last != 0;
        code = next_->Write(bytes, static_cast<uint32_t>(n), last);
        return code;
    };
    while (p < stop) {
        if (!inEscape_) {
            const void* found = std::memchr(p, kEscapeChar, static_cast<size_t>(stop - p));
            const uint8_t* const runStop = found ? static_cast<const uint8_t*>(found) : stop;
            if (runStop > p) {
                const uint8_t* const run = p;
                p = runStop;
                if (pass(run, static_cast<size_t>(runStop - run)) != 0) {
                    return code;
                }
            }
            if (found) {
                ++p;
                inEscape_ = true;
                awaitFirst_ = true;
                inSoftBreak_ = false;
            }
            continue;
        }
        const uint8_t b = *p++;
        if (inSoftBreak_) {
            if (IsSoftBreakSpace(b)) {
                continue;
            }
            inEscape_ = false;
            if (b != '\n') {
                // Not a soft line break after all; the skipped white space is lost.
                const uint8_t piece[2] = {kEscapeChar, b};
                if (pass(piece, 2) != 0) {
                    return code;
                }
            }
        } else if (awaitFirst_) {
            firstChar_ = b;
            if (kHexValues[b] >= 0) {
                awaitFirst_ = false;
            } else if (IsSoftBreakSpace(b)) {
                inSoftBreak_ = true;
            } else {
                inEscape_ = false;
                const uint8_t piece[2] = {kEscapeChar, b};
                if (pass(piece, 2) != 0) {
                    return code;
                }
            }
        } else {
            inEscape_ = false;
            if (kHexValues[b] >= 0) {
                const uint8_t piece[1] = {
                    static_cast<uint8_t>(kHexValues[firstChar_] << 4 | kHexValues[b])};
                if (pass(piece, 1) != 0) {
                    return code;
                }
            } else {
                const uint8_t piece[3] = {kEscapeChar, firstChar_, b};
                if (pass(piece, 3) != 0) {
                    return code;
                }
            }
        }
    }
    if (end != 0) {
        // An unfinished escape is dropped; the end flag still reaches next.
        inEscape_ = inSoftBreak_ = awaitFirst_ = false;
        if (!endPassed) {
            code = next_->Write(data, 0, 1);
        }
    }
    return code;
}

}  // namespace qvmime
