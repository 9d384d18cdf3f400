// qvmime headers FILE|- [--part PATH]: the header fields of one entity.
#include "commands.h"

#include "arguments.h"
#include "entity_fields.h"
#include "header_words.h"
#include "message_decoder.h"
#include "output.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kHeadersHelp[] =
    "Usage: qvmime headers FILE|- [--part PATH]\n"
    "\n"
    "Prints every header field of the message, or of the part at PATH (as\n"
    "'qvmime tree' numbers them: 1 is the message, 1.2 its second part), with\n"
    "its parameters: name, value, and for extended values the character set\n"
    "and language. Values with encoded words or extended parameters get a\n"
    "second line with the decoded text.\n"
    "\n"
    "Options:\n"
    "  --part PATH   the entity to show (default: 1, the message)\n";

void PrintDecoded(const std::string& raw, const std::string& decoded, const char* indent) {
    if (decoded != raw) PrintLine(std::string(indent) + "decoded: " + Printable(decoded));
}

}  // namespace

int RunHeaders(const std::vector<std::string>& args) {
    Arguments arguments;
    int done = StartCommand("headers", kHeadersHelp, args, {{"--part", "-p", true}}, &arguments);
    if (done >= 0) return done;
    if (arguments.Operands().size() != 1) return ReportUsage("headers", "expected one FILE or '-'");
    std::string wanted = arguments.Value("--part", "1");

    CountingTarget target;
    MessageDecoder decoder(&target);
    int result = decoder.Decode(arguments.Operands()[0]);
    if (result != kExitDone) return result;

    QVMIME_HANDLE entity = nullptr;
    for (const DecodedPart& part : decoder.Entities()) {
        if (part.path == wanted) entity = part.entity;
    }
    if (entity == nullptr) return ReportBadInput(decoder.InputName(), "the message has no part " + wanted);

    std::vector<HeaderField> fields = ReadHeaderFields(entity);
    for (uint32_t i = 0; i < fields.size(); ++i) {
        PrintLine(Printable(fields[i].name) + ": " + Printable(fields[i].value));
        PrintDecoded(fields[i].value, DecodeHeaderText(fields[i].value), "    ");
        std::vector<Parameter> parameters = ReadParameters(entity, i);
        for (const Parameter& parameter : parameters) {
            bool extended = !parameter.charset.empty() || !parameter.language.empty();
            // As a header writes it: name="value", or name*=charset'language'value.
            std::string line = "  " + Printable(parameter.name);
            if (extended) {
                line += "*=" + Printable(parameter.charset) + "'" + Printable(parameter.language) + "'" +
                        Printable(parameter.value);
            } else {
                line += "=\"" + Printable(parameter.value) + "\"";
            }
            PrintLine(line);
            std::string decoded = DecodedParameter(entity, fields[i].name, parameter.name);
            PrintDecoded(parameter.value, decoded, "      ");
        }
    }
    return kExitDone;
}

}  // namespace qvmime::tool
