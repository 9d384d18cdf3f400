// Cuts a mailbox (the mbox format: each message begins with a "From " line
// at the start of the file or after an empty line) into its messages as the
// bytes arrive, in one pass and without holding a message: only the start of
// the current line is kept while it may still be a "From " line. The empty
// line before a "From " line belongs to the mailbox, not to the message, and
// one ">" is taken from lines that read ">From ", ">>From ", ...
#ifndef QVMIME_TOOLS_QVMIME_MAILBOX_SPLITTER_H
#define QVMIME_TOOLS_QVMIME_MAILBOX_SPLITTER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvmime::tool {

// Receives the messages of a mailbox. Each call returns 0 to go on or a
// code that stops the splitting.
class MailboxReceiver {
public:
    virtual ~MailboxReceiver() = default;
    virtual uint32_t StartMessage() = 0;
    virtual uint32_t MessageBytes(const char* data, size_t length) = 0;
    virtual uint32_t EndMessage() = 0;
};

class MailboxSplitter {
public:
    explicit MailboxSplitter(MailboxReceiver* receiver) : receiver_(receiver) {}

    uint32_t Feed(const char* data, size_t length);
    // The end of the mailbox: ends the last message.
    uint32_t Finish();

private:
    enum class Candidate { kNo, kMaybe, kFromLine, kQuotedFromLine, kBlankLine };
    static Candidate Classify(const std::string& lineStart);

    uint32_t Emit(const char* data, size_t length);
    uint32_t EmitHeld();

    MailboxReceiver* receiver_;
    bool inMessage_ = false;
    bool atLineStart_ = true;
    bool firstLine_ = true;
    bool previousLineBlank_ = false;
    bool inSeparator_ = false;   // skipping the rest of a "From " line
    std::string lineStart_;      // the start of the current line, undecided
    std::string heldBlank_;      // an empty line that may end a message
};

}  // namespace qvmime::tool

#endif
