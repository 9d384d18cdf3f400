// qvmime headers FILE|- [--part PATH] [--mbox]: the header fields of one entity.
#include "commands.h"

#include "arguments.h"
#include "entity_fields.h"
#include "header_words.h"
#include "message_decoder.h"
#include "message_reader.h"
#include "output.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kHeadersHelp[] =
    "Usage: qvmime headers FILE|- [--part PATH] [--mbox]\n"
    "\n"
    "Prints every header field of the message, or of the part at PATH (as\n"
    "'qvmime tree' numbers them: 1 is the message, 1.2 its second part), with\n"
    "its parameters: name, value, and for extended values the character set\n"
    "and language. Values with encoded words or extended parameters get a\n"
    "second line with the decoded text. The parts of an attached message have\n"
    "paths below its own (1.2.1 is the message attached as part 1.2). A\n"
    "mailbox (mbox) shows the fields of each message in turn, numbered.\n"
    "\n"
    "Options:\n"
    "  --part PATH   the entity to show (default: 1, the message)\n"
    "  --mbox        read FILE as a mailbox even without a leading 'From ' line\n";

// Compares the raw texts and not their printable forms, so the extra line appears only when
// decoding changed something.
void PrintDecoded(const std::string& raw, const std::string& decoded, const char* indent) {
    if (decoded != raw) PrintLine(std::string(indent) + "decoded: " + Printable(decoded));
}

void PrintFields(QVMIME_HANDLE entity) {
    std::vector<HeaderField> fields = ReadHeaderFields(entity);
    // The position in this list doubles as the field index that ReadParameters expects, so the
    // list must stay complete and in the library's order.
    for (uint32_t i = 0; i < fields.size(); ++i) {
        PrintLine(Printable(fields[i].name) + ": " + Printable(fields[i].value));
        PrintDecoded(fields[i].value, DecodeHeaderText(fields[i].value), "    ");
        std::vector<Parameter> parameters = ReadParameters(entity, i);
        for (const Parameter& parameter : parameters) {
            // Either label is enough: a parameter with only a language is shown in the extended
            // form too.
            bool extended = !parameter.charset.empty() || !parameter.language.empty();
            // As the message has it: name="value", name*=charset'language'value,
            // or a section in the extended form, whose name keeps its "*"
            // (name*1*=value).
            std::string line = "  " + Printable(parameter.name);
            // A starred name already ends in "*", so only "=" is added. A section with a character
            // set prints as name*0*=utf-8'en'value, and a later one without labels as
            // name*1*=value.
            bool starred = !parameter.name.empty() && parameter.name.back() == '*';
            // Both apostrophes are written even when a label is empty, which keeps the three
            // pieces apart: utf-8 without a language gives utf-8''value.
            std::string labels = Printable(parameter.charset) + "'" + Printable(parameter.language) + "'";
            std::string value = Printable(parameter.value);
            if (starred) {
                line += '=';
                if (extended) line += labels;
                line += value;
            } else if (extended) {
                line += "*=";
                line += labels;
                line += value;
            } else {
                line += "=\"";
                line += value;
                line += '"';
            }
            PrintLine(line);
            // Looked up by field and parameter name, unlike the raw value, which came by index.
            std::string decoded = DecodedParameter(entity, fields[i].name, parameter.name);
            PrintDecoded(parameter.value, decoded, "      ");
        }
    }
}

// Prints from the entities once a message is decoded, so the decoded bodies go to a CountingTarget
// and are not printed. One target serves the decoders of all messages in a mailbox, and as they
// hold a pointer to it, the handler must outlive them.
class HeadersHandler : public MessageHandler {
public:
    explicit HeadersHandler(std::string wanted) : wanted_(std::move(wanted)) {}

    std::unique_ptr<MessageDecoder> NewDecoder(size_t) override {
        return std::make_unique<MessageDecoder>(&target_);
    }

    // Fields are printed only after decoding succeeded. A missing part yields an error result for
    // this message, after its heading if it has one.
    int Finished(MessageDecoder& decoder, size_t number, int decodeResult) override {
        if (decodeResult != kExitDone) return decodeResult;
        // Borrowed from the decoder's entities: it is not released here and is used only during
        // this call.
        QVMIME_HANDLE entity = nullptr;
        for (const DecodedPart& part : decoder.Entities()) {
            if (part.path == wanted_) entity = part.entity;
        }
        // Number 0 is a single message and gets no heading. In a mailbox the heading comes before
        // the check for the part, so an error can be matched to its message, and a blank line
        // separates the messages from the second on.
        if (number > 0) PrintLine(std::string(number > 1 ? "\n" : "") + "Message " + std::to_string(number));
        if (entity == nullptr) return ReportBadInput(decoder.InputName(), "the message has no part " + wanted_);
        PrintFields(entity);
        return kExitDone;
    }

private:
    std::string wanted_;
    CountingTarget target_;
};

}  // namespace

int RunHeaders(const std::vector<std::string>& args) {
    Arguments arguments;
    int done = StartCommand("headers", kHeadersHelp, args, {{"--part", "-p", true}, {"--mbox", nullptr, false}},
                            &arguments);
    // Zero or more is a final exit code; a negative value lets the command continue.
    if (done >= 0) return done;
    if (arguments.Operands().size() != 1) return ReportUsage("headers", "expected one FILE or '-'");
    // The path is taken as given, and one that matches no entity is reported by Finished.
    HeadersHandler handler(arguments.Value("--part", "1"));
    // Without --mbox the reader decides from the input whether it is a mailbox, so a single
    // message and a mailbox both work without an option.
    return ReadMessages(arguments.Operands()[0],
                        arguments.Has("--mbox") ? MailboxMode::kAlways : MailboxMode::kDetect, &handler);
}

}  // namespace qvmime::tool
