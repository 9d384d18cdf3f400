// qvmime cat FILE|- [--part PATH] [--text]: one decoded body to standard output.
#include "commands.h"

#include "arguments.h"
#include "entity_fields.h"
#include "header_words.h"
#include "message_decoder.h"
#include "message_reader.h"
#include "os_services.h"
#include "output.h"
#include "part_selection.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kCatHelp[] =
    "Usage: qvmime cat FILE|- [--part PATH] [--text]\n"
    "\n"
    "Writes the decoded body of one part to standard output, byte for byte\n"
    "(binary parts included). PATH is the part's path as 'qvmime tree' shows\n"
    "it; the parts of an attached message have paths below its own.\n"
    "\n"
    "Options:\n"
    "  --part PATH   the part to write (default: 1, the body of a message\n"
    "                that is not multipart)\n"
    "  --text        convert a text part from its character set to UTF-8\n";

// Writes the chosen body to standard output as it is decoded; with --text
// a text part is gathered and converted when it is complete.
class OutputTarget : public BodyTarget {
public:
    OutputTarget(std::string wanted, bool asText) : wanted_(std::move(wanted)), asText_(asText) {}

    // Parts at other paths get 0 and leave the state as it was, so Write and Close pass over them.
    // A part refused by --text is reported here, before any of its bytes are gathered.
    uint32_t Open(DecodedPart& part) override {
        if (part.path != wanted_) return 0;
        // Set before the type is tested, so a part refused as not text still counts as found and
        // Finished does not go on to say that the message lacks it.
        found_ = true;
        writing_ = true;
        if (asText_) {
            // Only the first five characters are compared, and in exact case: "text/html" passes,
            // "image/png" does not, and a type shorter than the prefix simply compares unequal.
            if (part.type.compare(0, 5, "text/") != 0) {
                ReportBadInput(inputName_, "part " + part.path + " is " + part.type + ", not text");
                return kCodeNotText;
            }
            // Kept until Close, which converts the gathered text with it.
            charset_ = DecodedParameter(part.entity, "Content-Type", "charset");
        }
        return 0;
    }

    // Neither this nor Close looks at the part it is given: writing_ alone tells whether the
    // chosen part is open, so that part must be closed before data of another part arrives.
    uint32_t Write(DecodedPart&, const QVMIME_BYTE* data, size_t length) override {
        if (!writing_) return 0;
        if (asText_) {
            text_.append(reinterpret_cast<const char*>(data), length);
            return 0;
        }
        return WriteOut(data, length);
    }

    uint32_t Close(DecodedPart&) override {
        if (!writing_) return 0;
        // Lowered before anything can fail, so data of later parts is ignored whatever the result.
        writing_ = false;
        if (!asText_) return 0;
        // Converted in one go because a character may be split between two Write calls: the UTF-8
        // bytes E2 82 AC could arrive as E2 82 and then AC, and neither piece converts alone.
        std::string utf8 = TextBodyToUtf8(text_, charset_);
        text_.clear();
        return WriteOut(utf8.data(), utf8.size());
    }

    void SetInputName(const std::string& name) { inputName_ = name; }
    bool Found() const { return found_; }

private:
    static constexpr uint32_t kCodeNotText = 1;

    uint32_t WriteOut(const void* data, size_t length) {
        if (WriteStandardOutput(data, length)) return 0;
        WriteStandardError("qvmime: cannot write to standard output\n");
        return kCodeWriteFault;
    }

    std::string wanted_;
    bool asText_;
    std::string inputName_;
    bool found_ = false;
    bool writing_ = false;
    std::string charset_;
    std::string text_;
};

class CatHandler : public MessageHandler {
public:
    // Members are initialised in the order they are declared, so wanted_ takes its copy before
    // target_ moves the argument away; declaring target_ first would leave wanted_ with a
    // moved-from string.
    CatHandler(std::string wanted, bool asText) : wanted_(wanted), target_(std::move(wanted), asText) {}

    std::unique_ptr<MessageDecoder> NewDecoder(size_t number) override {
        if (number > 0) {
            ReportBadInput(name_, "a mailbox: 'qvmime cat' takes one message");
            return nullptr;
        }
        // The decoder gets a pointer to a member, so the handler has to outlive it.
        return std::make_unique<MessageDecoder>(&target_);
    }

    // A decoding failure is returned as it stands, without a second message about the part.
    // Otherwise the completeness check decides the exit code when the part was found, and a
    // missing part is reported in its place when it was not.
    int Finished(MessageDecoder& decoder, size_t, int decodeResult) override {
        if (decodeResult != kExitDone) return decodeResult;
        int result = decoder.CheckComplete();
        if (target_.Found()) return result;
        // A listed path that was never opened belongs to a multipart entity, which deserves a
        // clearer message than "no part".
        for (const DecodedPart& part : decoder.Entities()) {
            if (part.path == wanted_) {
                return ReportBadInput(decoder.InputName(), "part " + wanted_ +
                                                               " is multipart: it has no body of its own "
                                                               "('qvmime tree' lists the parts)");
            }
        }
        return ReportBadInput(decoder.InputName(), "the message has no part " + wanted_);
    }

    void SetInputName(const std::string& name) {
        name_ = name;
        target_.SetInputName(name);
    }

private:
    std::string wanted_;
    std::string name_;
    OutputTarget target_;
};

}  // namespace

int RunCat(const std::vector<std::string>& args) {
    Arguments arguments;
    int done = StartCommand("cat", kCatHelp, args, {{"--part", "-p", true}, {"--text", nullptr, false}},
                            &arguments);
    // A negative result means that the command should go on; anything else is already the exit
    // code.
    if (done >= 0) return done;
    if (arguments.Operands().size() != 1) return ReportUsage("cat", "expected one FILE or '-'");
    std::string wanted = arguments.Value("--part", "1");
    // Checked before the input is read, so a mistyped path is a usage error and not a part missing
    // from the message.
    if (!IsPartPath(wanted)) return ReportUsage("cat", "'" + wanted + "' is not a part path such as 1.2");
    const std::string& input = arguments.Operands()[0];
    CatHandler handler(wanted, arguments.Has("--text"));
    handler.SetInputName(input == "-" ? "standard input" : input);
    // Only what --mbox would ask for makes a mailbox here: a message that
    // begins with a "From " line is still one message.
    return ReadMessages(input, MailboxMode::kNever, &handler);
}

}  // namespace qvmime::tool
