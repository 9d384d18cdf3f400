/*
 * Reads an input in pieces of up to 64 KiB and passes each message in it to a decoder made by the
 * caller's handler. The first piece with bytes in it settles whether the input is a mailbox: if
 * so, a splitter takes the pieces and drives the feeder, otherwise the read loop calls the feeder
 * itself. A message goes through StartMessage, MessageBytes and EndMessage in that order. A
 * non-zero return from one of them ends the reading, and the worst result seen becomes the exit
 * code.
 */
#include "message_reader.h"

#include <vector>

#include "mailbox_splitter.h"
#include "os_services.h"
#include "output.h"
#include "progress_line.h"

namespace qvmime::tool {
namespace {

constexpr size_t kReadPieceSize = 64 * 1024;
constexpr char kMailboxStart[] = "From ";
// sizeof counts the closing NUL, so 6 - 1 = 5 characters are compared.
constexpr size_t kMailboxStartLength = sizeof kMailboxStart - 1;

// Feeds one message at a time to a decoder of the handler's.
class MessageFeeder : public MailboxReceiver {
public:
    MessageFeeder(MessageHandler* handler, std::string inputName, bool isMailbox)
        : handler_(handler), inputName_(std::move(inputName)), isMailbox_(isMailbox) {}

    // Counts the message before asking for its decoder, so Count() is above 0 even when the
    // handler gives none. A failing Begin does not stop the reading: its code is kept,
    // MessageBytes then skips the bytes, and EndMessage hands the decoder back with kExitFailure.
    uint32_t StartMessage() override {
        ++number_;
        size_t number = isMailbox_ ? number_ : 0;
        decoder_ = handler_->NewDecoder(number);
        if (decoder_ == nullptr) return Stop(kExitFailure);
        decodeCode_ = decoder_->Begin(isMailbox_ ? inputName_ + ", message " + std::to_string(number_) : inputName_);
        if (decodeCode_ != 0) decoder_->ReportDecodeFailure(decodeCode_);
        return 0;
    }

    uint32_t MessageBytes(const char* data, size_t length) override {
        if (decodeCode_ != 0) return 0;
        decodeCode_ = decoder_->Feed(data, length);
        return decodeCode_ != 0 ? Failed() : 0;
    }

    uint32_t EndMessage() override {
        if (decodeCode_ == 0) {
            decodeCode_ = decoder_->Finish();
            if (decodeCode_ != 0) {
                uint32_t stop = Failed();
                // Failed has then called Finished and released the decoder through Stop, so the
                // code below must not run.
                if (stop != 0) return stop;
            }
        }
        int result = handler_->Finished(*decoder_, isMailbox_ ? number_ : 0,
                                        decodeCode_ == 0 ? kExitDone : kExitFailure);
        decoder_.reset();
        if (result > worst_) worst_ = result;
        return 0;
    }

    int Worst() const { return worst_; }
    size_t Count() const { return number_; }
    // Bytes that came after the reading stopped are left alone.
    bool Stopped() const { return stopped_; }

private:
    // A message the library refuses is reported; in a mailbox the next one
    // is read all the same. A failure of the target (a file that cannot be
    // written) stops everything.
    uint32_t Failed() {
        decoder_->ReportDecodeFailure(decodeCode_);
        if (decoder_->TargetFailed() || !isMailbox_) return Stop(kExitFailure);
        return 0;
    }

    // Hands a decoder still in use back with kExitFailure; there is none when NewDecoder returned
    // null. The 1 returned is what ends the loop in ReadMessages.
    uint32_t Stop(int result) {
        stopped_ = true;
        if (result > worst_) worst_ = result;
        if (decoder_ != nullptr) handler_->Finished(*decoder_, isMailbox_ ? number_ : 0, kExitFailure);
        decoder_.reset();
        return 1;
    }

    MessageHandler* handler_;
    std::string inputName_;
    bool isMailbox_;
    size_t number_ = 0;
    std::unique_ptr<MessageDecoder> decoder_;
    uint32_t decodeCode_ = 0;
    int worst_ = kExitDone;
    bool stopped_ = false;
};

}  // namespace

int ReadMessages(const std::string& path, MailboxMode mode, MessageHandler* handler) {
    std::string name = path == "-" ? "standard input" : path;
    InputFile input;
    uint32_t code = input.Open(path);
    if (code != 0) return ReportReadFailure(name, path, code);

    ProgressLine progress("reading", name, input.Size());
    // Left uninitialised: a small message touches only the pages it fills.
    std::unique_ptr<char[]> buffer(new char[kReadPieceSize]);
    std::unique_ptr<MessageFeeder> feeder;
    // Holds a pointer to the feeder, so it is declared after it and destroyed first.
    std::unique_ptr<MailboxSplitter> splitter;
    uint64_t total = 0;
    for (;;) {
        size_t count = 0;
        code = input.Read(buffer.get(), kReadPieceSize, &count);
        if (code != 0) break;
        if (feeder == nullptr && count > 0) {
            // A mailbox shows itself in its first bytes; a first read may be
            // shorter than those only at the end of the input.
            bool isMailbox = mode == MailboxMode::kAlways ||
                             (mode == MailboxMode::kDetect && count >= kMailboxStartLength &&
                              std::string(buffer.get(), kMailboxStartLength) == kMailboxStart);
            feeder = std::make_unique<MessageFeeder>(handler, name, isMailbox);
            if (isMailbox) splitter = std::make_unique<MailboxSplitter>(feeder.get());
        }
        total += count;
        progress.Update(total);
        uint32_t stop = 0;
        // A zero count is the end of the input. The splitter or the single message is closed here;
        // an empty input has neither.
        if (count == 0) {
            if (splitter != nullptr) {
                stop = splitter->Finish();
            } else if (feeder != nullptr) {
                stop = feeder->EndMessage();
            }
            break;
        }
        if (splitter != nullptr) {
            stop = splitter->Feed(buffer.get(), count);
        } else {
            if (feeder->Count() == 0) stop = feeder->StartMessage();
            if (stop == 0) stop = feeder->MessageBytes(buffer.get(), count);
        }
        if (stop != 0) break;
    }
    // A read error outweighs the results of messages already decoded. The test of total has to
    // come before the use of feeder, which is made only once bytes have arrived.
    if (code != 0) return ReportReadFailure(name, path, code);
    if (total == 0) return ReportBadInput(name, "the input is empty: no message to read");
    if (feeder->Count() == 0) return ReportBadInput(name, "the mailbox holds no message");
    return feeder->Worst();
}

}  // namespace qvmime::tool
