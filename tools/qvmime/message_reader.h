// Reads the input of tree, unpack and headers in one pass: a file (or
// standard input) that is one message, or a mailbox of many (given with
// --mbox, or found by its leading "From " line). Each message gets a
// decoder of its own from the command and is handed back when it is
// decoded; a progress line shows for large inputs on a terminal.
#ifndef QVMIME_TOOLS_QVMIME_MESSAGE_READER_H
#define QVMIME_TOOLS_QVMIME_MESSAGE_READER_H

#include <cstddef>
#include <memory>
#include <string>

#include "message_decoder.h"

namespace qvmime::tool {

class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    // A decoder for the next message; number is 0 for an input that is one
    // message, else 1, 2, ... in the mailbox. Null stops the reading (the
    // handler has reported why).
    virtual std::unique_ptr<MessageDecoder> NewDecoder(size_t number) = 0;
    // The message is decoded (decodeResult kExitDone), or its decoding
    // failed and was reported (kExitFailure). Returns the message's exit
    // code; a handler may show the message here.
    virtual int Finished(MessageDecoder& decoder, size_t number, int decodeResult) = 0;
};

// kDetect: a mailbox when the input begins with "From ".
enum class MailboxMode { kNever, kDetect, kAlways };

// Reads path ("-": standard input). Returns the worst exit code of the
// messages, or kExitFailure when the input cannot be read or is empty (both
// reported, naming the input).
int ReadMessages(const std::string& path, MailboxMode mode, MessageHandler* handler);

}  // namespace qvmime::tool

#endif
