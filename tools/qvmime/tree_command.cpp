// qvmime tree FILE|- [--json [--headers]] [--no-descend] [--mbox]: the
// message's summary fields and its part tree, for people or as JSON.
#include "commands.h"

#include <memory>

#include "arguments.h"
#include "entity_fields.h"
#include "header_words.h"
#include "json_writer.h"
#include "message_decoder.h"
#include "message_reader.h"
#include "output.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kTreeHelp[] =
    "Usage: qvmime tree FILE|- [--json [--headers]] [--no-descend] [--mbox]\n"
    "\n"
    "Shows the message's Subject, From, To, Cc and Date with encoded words\n"
    "decoded, then one line per entity, indented by depth: its index path (1\n"
    "is the message, 1.2 its second part), content type, and for a part with\n"
    "a body its transfer encoding, decoded size, disposition, character set\n"
    "('-' when none), file name and Content-ID. The parts of an attached\n"
    "message (message/rfc822) follow it, their paths continuing its own.\n"
    "'-' reads the message from standard input. A mailbox (mbox) shows each\n"
    "message in turn, numbered.\n"
    "\n"
    "Options:\n"
    "  --json         one JSON document instead (see the README for its form)\n"
    "  --headers      with --json: every header field of every entity too\n"
    "  --no-descend   do not show the parts of attached messages\n"
    "  --mbox         read FILE as a mailbox even without a leading 'From ' line\n";

// Summary fields shown above the tree, in this order.
const char* const kSummaryFields[] = {"Subject", "From", "To", "Cc", "Date"};

constexpr size_t kIndentPerLevel = 2;

// What the tree shows of one entity, read once for both forms.
struct PartFacts {
    std::optional<std::string> encoding;
    std::optional<std::string> disposition;
    std::optional<std::string> charset;
    std::optional<std::string> name;
    std::optional<std::string> contentId;
};

std::optional<std::string> ParameterOf(QVMIME_HANDLE entity, const char* field, const char* name) {
    std::string value = DecodedParameter(entity, field, name);
    // An empty value counts as no value, so an empty charset is treated like a missing one in both
    // output forms.
    if (value.empty()) return std::nullopt;
    return value;
}

PartFacts FactsOf(const DecodedPart& part) {
    PartFacts facts;
    // A multipart or other container has no body of its own, so its encoding stays unset. RowOf
    // reads this member without a test of its own, which holds only because it returns early for
    // anything that is not a leaf.
    if (part.isLeaf) facts.encoding = TransferEncodingOf(part.entity);
    std::optional<std::string> disposition = FieldValue(part.entity, "Content-Disposition");
    if (disposition && !disposition->empty()) facts.disposition = AsciiLower(*disposition);
    facts.charset = ParameterOf(part.entity, "Content-Type", "charset");
    if (facts.charset) *facts.charset = AsciiLower(*facts.charset);
    std::string name = NameOfPart(part.entity);
    if (!name.empty()) facts.name = name;
    std::optional<std::string> id = FieldValue(part.entity, "Content-ID");
    if (id && !id->empty()) facts.contentId = DecodeHeaderText(*id);
    return facts;
}

// The line of one entity: its path indented by depth and its type, and for
// a part with a body the facts of FactsOf.
std::vector<std::string> RowOf(const DecodedPart& part) {
    // A depth of 2 puts four spaces before the path. The indent is part of the first column, so it
    // counts towards that column's width.
    std::string path = std::string(part.depth * kIndentPerLevel, ' ') + part.path;
    std::string type = Printable(part.type);
    if (!part.isLeaf) return {path, type};
    PartFacts facts = FactsOf(part);
    // Texts taken from the message pass through Printable here, before the widths are measured, so
    // that the columns are lined up by what the terminal shows and control characters cannot
    // disturb the table.
    std::vector<std::string> row = {path,
                                    type,
                                    Printable(*facts.encoding),
                                    HumanSize(part.size),
                                    facts.disposition ? Printable(*facts.disposition) : "-",
                                    facts.charset ? Printable(*facts.charset) : "-"};
    // The last two columns are left off when there is nothing to put in them. A Content-ID without
    // a name still needs the '-' before it, or it would land in the name column.
    if (facts.name || facts.contentId) row.push_back(facts.name ? Printable(*facts.name) : "-");
    if (facts.contentId) row.push_back(Printable(*facts.contentId));
    return row;
}

void PrintTree(MessageDecoder& decoder) {
    QVMIME_HANDLE message = decoder.Message();
    bool anySummary = false;
    for (const char* field : kSummaryFields) {
        // An absent field gets no line here, whereas the JSON form writes null for it.
        std::optional<std::string> value = FieldText(message, field);
        if (!value) continue;
        PrintLine(std::string(field) + ": " + Printable(DecodeHeaderText(*value)));
        anySummary = true;
    }
    if (anySummary) PrintLine("");

    // Two walks, the rows made again in the second, so that a message of
    // many parts is shown without keeping a row per part.
    ColumnWidths widths;
    // A column's width is known only after the last entity has been measured, so no line can be
    // printed during this walk. Both walks have to build their rows with RowOf, or the widths
    // would not match the lines.
    decoder.ForEachEntity([&](const DecodedPart& part) { widths.Measure(RowOf(part)); });
    decoder.ForEachEntity([&](const DecodedPart& part) { PrintLine(widths.Line(RowOf(part))); });
}

void WriteParameters(JsonWriter& json, QVMIME_HANDLE entity, const char* field) {
    json.BeginObject();
    // When the entity lacks the field the object is still written, empty, so the key before it is
    // never left without a value.
    std::optional<uint32_t> index = FindFieldIndex(entity, field);
    if (index) {
        std::vector<Parameter> parameters = ReadParameters(entity, *index);
        std::vector<std::string> written;
        for (const Parameter& parameter : parameters) {
            // Numbered sections ("name*1") are joined under their name.
            std::string name = AsciiLower(parameter.name.substr(0, parameter.name.find('*')));
            bool seen = false;
            for (const std::string& earlier : written) seen = seen || earlier == name;
            if (seen) continue;
            written.push_back(name);
            json.Key(name);
            // The value is looked up by name instead of taken from this parameter, which may hold
            // just one section of it. The check above keeps the key from being written again for
            // the later sections.
            json.String(DecodedParameter(entity, field, name));
        }
    }
    json.EndObject();
}

void WriteHeaders(JsonWriter& json, QVMIME_HANDLE entity) {
    json.BeginArray();
    // An array and not an object keyed by name, because a field such as Received may occur many
    // times and the order of the fields matters.
    for (const HeaderField& field : ReadHeaderFields(entity)) {
        json.BeginObject();
        json.Key("name");
        json.String(field.name);
        json.Key("value");
        json.String(field.value);
        json.Key("decoded");
        json.String(DecodeHeaderText(field.value));
        json.EndObject();
    }
    json.EndArray();
}

// The entities as nested objects: each holds the entities one level below
// it in "parts".
void WriteEntities(JsonWriter& json, const std::vector<DecodedPart>& entities, size_t* next, bool headers) {
    // The entities come parent first, each followed by everything below it. All levels of the
    // recursion share *next, which only moves forward, so no entity is written twice. The caller
    // makes sure that *next is within the vector.
    const DecodedPart& part = entities[*next];
    ++*next;
    PartFacts facts = FactsOf(part);
    json.BeginObject();
    json.Key("path");
    json.String(part.path);
    json.Key("type");
    json.String(part.type);
    json.Key("parameters");
    WriteParameters(json, part.entity, "Content-Type");
    json.Key("encoding");
    json.OptionalString(facts.encoding);
    json.Key("size");
    // A leaf with an empty body has size 0; null is for an entity that has no body to measure.
    if (part.isLeaf) {
        json.Number(part.size);
    } else {
        json.Null();
    }
    json.Key("disposition");
    json.OptionalString(facts.disposition);
    json.Key("disposition_parameters");
    WriteParameters(json, part.entity, "Content-Disposition");
    json.Key("name");
    json.OptionalString(facts.name);
    json.Key("charset");
    json.OptionalString(facts.charset);
    json.Key("content_id");
    json.OptionalString(facts.contentId);
    if (headers) {
        json.Key("headers");
        WriteHeaders(json, part.entity);
    }
    json.Key("parts");
    json.BeginArray();
    // With depths 0, 1, 2, 1 the call for the first 1 takes the 2 as its own part and stops at the
    // second 1, which is not deeper; the loop of the 0 then writes that one as a sibling.
    while (*next < entities.size() && entities[*next].depth > part.depth) {
        WriteEntities(json, entities, next, headers);
    }
    json.EndArray();
    json.EndObject();
}

void WriteMessage(JsonWriter& json, MessageDecoder& decoder, size_t number, bool headers) {
    json.BeginObject();
    // Number 0 stands for a message read by itself; the messages of a mailbox count from 1.
    if (number > 0) {
        json.Key("number");
        json.Number(number);
    }
    for (const char* field : kSummaryFields) {
        std::optional<std::string> value = FieldText(decoder.Message(), field);
        // The key is written even when the field is absent, so each message object has the same
        // summary keys.
        json.Key(AsciiLower(field));
        if (value) {
            json.String(DecodeHeaderText(*value));
        } else {
            json.Null();
        }
    }
    json.Key("complete");
    json.Bool(!decoder.Cut());
    json.Key("message");
    std::vector<DecodedPart> entities = decoder.Entities();
    size_t next = 0;
    // WriteEntities reads an element before it tests anything, so an empty list must not reach it.
    if (entities.empty()) {
        json.Null();
    } else {
        WriteEntities(json, entities, &next, headers);
    }
    json.EndObject();
}

// Shows each message once it is decoded. In JSON form one writer serves all messages, because a
// mailbox is a single document: NewDecoder opens it at message 1, Finished adds an object per
// message, and Finish has to be called after the last to close it.
class TreeHandler : public MessageHandler {
public:
    TreeHandler(std::string input, bool asJson, bool headers, bool descend)
        : input_(std::move(input)), asJson_(asJson), headers_(headers), descend_(descend) {}

    std::unique_ptr<MessageDecoder> NewDecoder(size_t number) override {
        if (number == 1) StartMailbox();
        auto decoder = std::make_unique<MessageDecoder>(&target_);
        decoder->SetDescend(descend_);
        return decoder;
    }

    int Finished(MessageDecoder& decoder, size_t number, int decodeResult) override {
        // Nothing is shown of a message whose decoding failed; its result is passed on unchanged.
        if (decodeResult != kExitDone) return decodeResult;
        if (!asJson_) {
            if (number > 0) PrintLine(std::string(number > 1 ? "\n" : "") + "Message " + std::to_string(number));
            PrintTree(decoder);
            return decoder.CheckComplete();
        }
        // The result is kept until the message is written, so one that was cut short still
        // appears, with "complete" false, before the failure is returned.
        int result = decoder.CheckComplete();
        WriteMessage(json_, decoder, number, headers_);
        // A mailbox's messages go out one by one, inside its document.
        if (number > 0) {
            PrintText(json_.Take());
        } else {
            PrintLine(json_.Take());
        }
        return result;
    }

    // Ends the document of a mailbox.
    void Finish() {
        // A single message closed its own object in WriteMessage, and a mailbox without a first
        // message never opened one, so there is nothing to end in either case.
        if (!asJson_ || !mailbox_) return;
        json_.EndArray();
        json_.EndObject();
        PrintLine(json_.Take());
    }

private:
    void StartMailbox() {
        // Set in the text form too; Finish therefore tests asJson_ as well before it closes
        // anything.
        mailbox_ = true;
        if (!asJson_) return;
        json_.BeginObject();
        json_.Key("mailbox");
        json_.String(input_);
        json_.Key("messages");
        json_.BeginArray();
    }

    std::string input_;
    bool asJson_;
    bool headers_;
    bool descend_;
    bool mailbox_ = false;
    CountingTarget target_;
    JsonWriter json_;
};

}  // namespace

int RunTree(const std::vector<std::string>& args) {
    Arguments arguments;
    int done = StartCommand("tree", kTreeHelp, args,
                            {{"--json", nullptr, false},
                             {"--headers", nullptr, false},
                             {"--no-descend", nullptr, false},
                             {"--mbox", nullptr, false}},
                            &arguments);
    // A negative value means that the command should go on; anything else is already the exit
    // code.
    if (done >= 0) return done;
    if (arguments.Operands().size() != 1) return ReportUsage("tree", "expected one FILE or '-'");
    if (arguments.Has("--headers") && !arguments.Has("--json")) {
        return ReportUsage("tree", "--headers goes with --json");
    }
    const std::string& input = arguments.Operands()[0];
    TreeHandler handler(input == "-" ? "-" : input, arguments.Has("--json"), arguments.Has("--headers"),
                        !arguments.Has("--no-descend"));
    int result = ReadMessages(input, arguments.Has("--mbox") ? MailboxMode::kAlways : MailboxMode::kDetect,
                              &handler);
    // Runs whatever the result was, so that a mailbox that fails partway still gets its closing
    // brackets.
    handler.Finish();
    return result;
}

}  // namespace qvmime::tool
