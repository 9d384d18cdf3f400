/*
 * Splits mailbox bytes into messages for a MailboxReceiver with a state machine that survives any
 * cut of the input into pieces. Feed gathers the start of a line until Classify can decide what it
 * is, then passes the rest straight on through Emit, or skips it if the line is a separator.
 * Finish has to follow the last Feed, since it sends what is still undecided and ends the open
 * message.
 */
#include "mailbox_splitter.h"

#include <cstring>

namespace qvmime::tool {
namespace {

constexpr char kFromLine[] = "From ";
constexpr size_t kFromLineLength = sizeof kFromLine - 1;

}  // namespace

// Compares no more than what has arrived: "Fro" and ">>" match so far and give kMaybe, ">From "
// gives kQuotedFromLine, "Fx" gives kNo. A lone "\r" waits, as "\n" may follow.
MailboxSplitter::Candidate MailboxSplitter::Classify(const std::string& line) {
    if (line == "\n" || line == "\r\n") return Candidate::kBlankLine;
    if (line == "\r") return Candidate::kMaybe;
    size_t quotes = 0;
    while (quotes < line.size() && line[quotes] == '>') ++quotes;
    size_t rest = line.size() - quotes;
    if (rest > kFromLineLength) rest = kFromLineLength;
    if (line.compare(quotes, rest, kFromLine, rest) != 0) return Candidate::kNo;
    if (line.size() - quotes < kFromLineLength) return Candidate::kMaybe;
    return quotes == 0 ? Candidate::kFromLine : Candidate::kQuotedFromLine;
}

uint32_t MailboxSplitter::Emit(const char* data, size_t length) {
    if (length == 0) return 0;
    if (!inMessage_) {
        inMessage_ = true;
        // Starting waits for the first byte, so a separator followed by just one empty line and
        // another separator yields no message.
        uint32_t code = receiver_->StartMessage();
        if (code != 0) return code;
    }
    return receiver_->MessageBytes(data, length);
}

uint32_t MailboxSplitter::EmitHeld() {
    if (heldBlank_.empty()) return 0;
    std::string held;
    held.swap(heldBlank_);
    return Emit(held.data(), held.size());
}

uint32_t MailboxSplitter::Feed(const char* data, size_t length) {
    size_t i = 0;
    while (i < length) {
        if (inSeparator_) {
            const void* end = std::memchr(data + i, '\n', length - i);
            if (end == nullptr) return 0;
            i = static_cast<size_t>(static_cast<const char*>(end) - data) + 1;
            inSeparator_ = false;
            atLineStart_ = true;
            previousLineBlank_ = false;
            continue;
        }
        if (!atLineStart_) {
            // The rest of an ordinary line goes out in one piece.
            const void* end = std::memchr(data + i, '\n', length - i);
            size_t stop = end == nullptr ? length : static_cast<size_t>(static_cast<const char*>(end) - data) + 1;
            uint32_t code = Emit(data + i, stop - i);
            if (code != 0) return code;
            i = stop;
            if (end != nullptr) atLineStart_ = true;
            continue;
        }
        lineStart_.push_back(data[i++]);
        Candidate candidate = Classify(lineStart_);
        if (candidate == Candidate::kMaybe) continue;
        std::string line;
        line.swap(lineStart_);
        uint32_t code = 0;
        switch (candidate) {
        case Candidate::kBlankLine:
            // Held until the next line shows whether a message ends here.
            code = EmitHeld();
            // Of several empty lines the last is held: "a\n\n\nFrom " delivers "a\n\n" and drops
            // the third newline.
            heldBlank_ = line;
            previousLineBlank_ = true;
            firstLine_ = false;
            break;
        case Candidate::kFromLine:
            // A "From " line straight after text or after another separator is message text and
            // goes out unchanged.
            if (firstLine_ || previousLineBlank_) {
                heldBlank_.clear();
                if (inMessage_) {
                    inMessage_ = false;
                    code = receiver_->EndMessage();
                }
                inSeparator_ = true;
                firstLine_ = false;
                break;
            }
            [[fallthrough]];
        default:
            code = EmitHeld();
            if (code == 0) {
                size_t skip = candidate == Candidate::kQuotedFromLine ? 1 : 0;
                code = Emit(line.data() + skip, line.size() - skip);
            }
            // The deciding character may itself end the line, as in "F\n"; the next character then
            // starts a new line.
            atLineStart_ = line.back() == '\n';
            previousLineBlank_ = false;
            firstLine_ = false;
            break;
        }
        if (code != 0) return code;
    }
    return 0;
}

uint32_t MailboxSplitter::Finish() {
    uint32_t code = 0;
    // A mailbox that ends in "Fro" or ">" still owes these bytes to the message. An empty line
    // held at the very end is dropped.
    if (!lineStart_.empty()) {
        code = EmitHeld();
        if (code == 0) code = Emit(lineStart_.data(), lineStart_.size());
        lineStart_.clear();
    }
    heldBlank_.clear();
    if (code == 0 && inMessage_) {
        inMessage_ = false;
        code = receiver_->EndMessage();
    }
    return code;
}

}  // namespace qvmime::tool
