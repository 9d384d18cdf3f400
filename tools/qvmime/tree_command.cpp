// qvmime tree FILE|-: the message's summary fields and its part tree.
#include "commands.h"

#include "arguments.h"
#include "entity_fields.h"
#include "header_words.h"
#include "message_decoder.h"
#include "output.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kTreeHelp[] =
    "Usage: qvmime tree FILE|-\n"
    "\n"
    "Shows the message's Subject, From, To and Date with encoded words decoded,\n"
    "then one line per entity, indented by depth: its index path (1 is the\n"
    "message, 1.2 its second part), content type, transfer encoding, decoded\n"
    "size in bytes and file name. '-' reads the message from standard input.\n";

// Summary fields shown above the tree, in this order.
const char* const kSummaryFields[] = {"Subject", "From", "To", "Date"};

constexpr size_t kIndentPerLevel = 2;

}  // namespace

int RunTree(const std::vector<std::string>& args) {
    Arguments arguments;
    int done = StartCommand("tree", kTreeHelp, args, {}, &arguments);
    if (done >= 0) return done;
    if (arguments.Operands().size() != 1) return ReportUsage("tree", "expected one FILE or '-'");

    CountingTarget target;
    MessageDecoder decoder(&target);
    int result = decoder.Decode(arguments.Operands()[0]);
    if (result != kExitDone) return result;

    QVMIME_HANDLE message = decoder.Message();
    bool anySummary = false;
    for (const char* field : kSummaryFields) {
        std::optional<std::string> value = FieldValue(message, field);
        if (!value) continue;
        PrintLine(std::string(field) + ": " + Printable(DecodeHeaderText(*value)));
        anySummary = true;
    }
    if (anySummary) PrintLine("");

    Columns columns;
    for (const DecodedPart& part : decoder.Entities()) {
        std::string path = std::string(part.depth * kIndentPerLevel, ' ') + part.path;
        std::string type = Printable(part.type);
        if (!part.isLeaf) {
            columns.AddRow({path, type, "-", "-"});
            continue;
        }
        columns.AddRow({path, type, Printable(TransferEncodingOf(part.entity)), std::to_string(part.size),
                        Printable(NameOfPart(part.entity))});
    }
    columns.Print();
    return decoder.CheckComplete();
}

}  // namespace qvmime::tool
