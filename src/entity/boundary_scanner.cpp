#include "entity/boundary_scanner.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvmime {

namespace {

constexpr uint8_t kCR = '\r';
constexpr uint8_t kLF = '\n';

uint32_t Deliver(BoundaryScanner::PartWriter write, void* context, const uint8_t* data, uint32_t length) {
    if (write == nullptr || length == 0) return 0;
    return write(context, data, length);
}

// The first LF in [p, stop) that is the last byte there or is followed by
// first, or null. Most lines of a body (all of base64) begin with another
// byte, so sixteen places are tried at a time rather than each LF in turn.
const uint8_t* FindLineStartingWith(const uint8_t* p, const uint8_t* stop, uint8_t first) {
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8(static_cast<char>(kLF));
    const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
    while (stop - p > 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(here, lineFeeds), _mm_cmpeq_epi8(next, firsts));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(both));
        if (mask != 0) return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < stop) {
        const auto* lf = static_cast<const uint8_t*>(std::memchr(p, kLF, static_cast<size_t>(stop - p)));
        if (lf == nullptr) return nullptr;
        if (lf + 1 == stop || lf[1] == first) return lf;
        p = lf + 1;
    }
    return nullptr;
}

}  // namespace

void BoundaryScanner::SetBoundary(const char* boundary) {
    pattern_.clear();
    DropWithheld();
    if (boundary == nullptr || boundary[0] == '\0') return;
    // A boundary with a line break in it could hide the start of another
    // candidate inside the withheld bytes; no real boundary has one.
    if (std::strpbrk(boundary, "\r\n") != nullptr) return;
    pattern_.push_back('-');
    pattern_.push_back('-');
    pattern_.insert(pattern_.end(), boundary, boundary + std::strlen(boundary));
    held_.reserve(pattern_.size() + 2);
}

void BoundaryScanner::DropWithheld() {
    held_.clear();
    state_ = State::kIdle;
    matched_ = 0;
    closing_ = false;
}

void BoundaryScanner::StartAfterLineBreak() {
    DropWithheld();
    if (!pattern_.empty()) state_ = State::kMatching;
}

bool BoundaryScanner::HoldsClosingDelimiter() const {
    return closing_ && (state_ == State::kPadding || state_ == State::kLineEndCR);
}

uint32_t BoundaryScanner::ReleaseWithheld(PartWriter write, void* context) {
    uint32_t code = Deliver(write, context, held_.data(), static_cast<uint32_t>(held_.size()));
    DropWithheld();
    return code;
}

BoundaryScanner::RestOutcome BoundaryScanner::TakeRestByte(uint8_t byte) {
    switch (state_) {
        case State::kAfterBoundary:
            if (byte == '-') {
                state_ = State::kAfterDash;
                return RestOutcome::kOpen;
            }
            break;
        case State::kAfterDash:
            if (byte != '-') return RestOutcome::kNotDelimiter;
            closing_ = true;
            state_ = State::kPadding;
            return RestOutcome::kOpen;
        case State::kPadding:
            break;
        case State::kLineEndCR:
            return byte == kLF ? RestOutcome::kDelimiter : RestOutcome::kNotDelimiter;
        default:
            return RestOutcome::kNotDelimiter;
    }
    // After the boundary or within the white space after it.
    if (byte == ' ' || byte == '\t') {
        state_ = State::kPadding;
        return RestOutcome::kOpen;
    }
    if (byte == kCR) {
        state_ = State::kLineEndCR;
        return RestOutcome::kOpen;
    }
    return byte == kLF ? RestOutcome::kDelimiter : RestOutcome::kNotDelimiter;
}

// The fast path: looks from LF to LF for one followed by the pattern and
// hands everything before the candidate to the part in one write.
uint32_t BoundaryScanner::ScanIdle(const uint8_t* data, uint32_t length, uint32_t& position,
                                   PartWriter write, void* context) {
    const uint32_t runStart = position;
    const uint32_t patternLength = static_cast<uint32_t>(pattern_.size());
    uint32_t search = position;
    for (;;) {
        // An LF followed by another byte than the pattern's first is no
        // candidate, so it is passed over at once.
        const void* found = patternLength > 0
                                ? FindLineStartingWith(data + search, data + length, pattern_[0])
                                : std::memchr(data + search, kLF, length - search);
        if (found == nullptr) {
            uint32_t runEnd = length;
            bool trailingCR = runEnd > runStart && data[runEnd - 1] == kCR;
            if (trailingCR) --runEnd;
            uint32_t code = Deliver(write, context, data + runStart, runEnd - runStart);
            position = runEnd;
            if (code != 0) return code;
            if (trailingCR) {
                held_.push_back(kCR);
                state_ = State::kAfterCR;
                position = length;
            }
            return 0;
        }
        const uint32_t lf = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - data);
        const uint32_t after = lf + 1;
        uint32_t k = 0;
        while (k < patternLength && after + k < length && data[after + k] == pattern_[k]) ++k;
        if (k < patternLength && after + k < length) {
            search = after;  // not a delimiter; the byte that differs may be the next LF
            continue;
        }
        const uint32_t candidateStart = (lf > runStart && data[lf - 1] == kCR) ? lf - 1 : lf;
        uint32_t code = Deliver(write, context, data + runStart, candidateStart - runStart);
        position = candidateStart;
        if (code != 0) return code;
        if (k == patternLength) {
            held_.assign(data + candidateStart, data + after + k);
            state_ = State::kAfterBoundary;
            closing_ = false;
            position = after + k;
        } else {
            held_.assign(data + candidateStart, data + length);
            matched_ = k;
            state_ = State::kMatching;
            position = length;
        }
        return 0;
    }
}

uint32_t BoundaryScanner::Scan(const uint8_t* data, uint32_t length, PartWriter write, void* context,
                               Step& step) {
    step = Step{};
    if (data == nullptr || length == 0) return 0;
    if (pattern_.empty()) {
        step.used = length;
        return Deliver(write, context, data, length);
    }
    const uint32_t patternLength = static_cast<uint32_t>(pattern_.size());
    uint32_t position = 0;
    uint32_t code = 0;
    while (position < length && code == 0) {
        switch (state_) {
            case State::kIdle:
                code = ScanIdle(data, length, position, write, context);
                break;
            case State::kAfterCR:
                if (data[position] == kLF) {
                    held_.push_back(kLF);
                    ++position;
                    state_ = State::kMatching;
                    matched_ = 0;
                } else {
                    code = ReleaseWithheld(write, context);  // the byte is looked at again from idle
                }
                break;
            case State::kMatching:
                while (position < length && matched_ < patternLength &&
                       data[position] == pattern_[matched_]) {
                    held_.push_back(data[position]);
                    ++matched_;
                    ++position;
                }
                if (matched_ == patternLength) {
                    matched_ = 0;
                    closing_ = false;
                    state_ = State::kAfterBoundary;
                } else if (position < length) {
                    code = ReleaseWithheld(write, context);
                }
                break;
            default: {
                // The rest of a line that began with the boundary.
                const RestOutcome outcome = TakeRestByte(data[position]);
                if (outcome == RestOutcome::kNotDelimiter) {
                    code = ReleaseWithheld(write, context);  // the byte is looked at again from idle
                    break;
                }
                ++position;
                if (outcome == RestOutcome::kOpen) {
                    held_.push_back(data[position - 1]);
                    break;
                }
                step.used = position;
                step.lineComplete = true;
                step.closing = closing_;
                DropWithheld();
                return 0;
            }
        }
    }
    step.used = position;
    return code;
}

}  // namespace qvmime
