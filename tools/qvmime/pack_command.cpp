// qvmime pack -o OUT|- [--subject S] [--from A] [--to B]... [--cc C]... [--bcc D]...
// [--reply-to R] [--header NAME:VALUE]... [--text FILE|-] [--html FILE]
// [--inline FILE]... [[--type TYPE] FILE]...
#include "commands.h"

#include <memory>

#include "arguments.h"
#include "content_types.h"
#include "file_names.h"
#include "header_words.h"
#include "os_services.h"
#include "output.h"
#include "progress_line.h"
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"
#include "text_encoding.h"
#include "text_scan.h"

namespace qvmime::tool {
namespace {

// StartCommand is given this text. What it promises is carried out elsewhere: types, encodings and
// character sets in DescribeFile, Content-IDs in ContentIdFor, the nesting of parts in RunPack. A
// change there needs the same change here.
const char kPackHelp[] =
    "Usage: qvmime pack -o OUT|- [--subject S] [--from A] [--to B]... [--cc C]...\n"
    "                   [--bcc D]... [--reply-to R] [--header NAME:VALUE]...\n"
    "                   [--text FILE|-] [--html FILE] [--inline FILE]...\n"
    "                   [[--type TYPE] FILE]...\n"
    "\n"
    "Builds a message into OUT ('-': standard output): the text of --text as\n"
    "quoted-printable UTF-8 with CR LF line ends, with --html an HTML body\n"
    "beside it (multipart/alternative), with --inline images for the HTML\n"
    "(multipart/related; each has the Content-ID of its file name, so the HTML\n"
    "shows logo.png with <img src=\"cid:logo.png\">), then each FILE as an\n"
    "attachment with the content type the registry gives its extension\n"
    "(application/octet-stream when none) and its file name. A text file that\n"
    "is UTF-8 gets charset=utf-8; an .eml file goes as message/rfc822 (7bit\n"
    "or 8bit). Non-ASCII subjects, display names and file names are encoded.\n"
    "Files are read while the message is written.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT     the message file to write ('-': standard output)\n"
    "  --subject S          the Subject\n"
    "  --from A             the From address (a warning when there is none)\n"
    "  --to B, --cc C, --bcc D\n"
    "                       To, Cc and Bcc addresses (repeat for more)\n"
    "  --reply-to R         the Reply-To address\n"
    "  --header NAME:VALUE  one more header field (repeat for more); Date and\n"
    "                       Message-ID given so replace the generated ones\n"
    "  --text FILE|-        the text of the message ('-': standard input)\n"
    "  --html FILE          an HTML body (with --text: the alternative to it)\n"
    "  --inline FILE        a file the HTML shows, such as an image (repeat)\n"
    "  --type TYPE          the content type of the FILE that follows\n";

// The size of a read. A piece pushed to the library can be longer, since an LF that becomes CR LF
// adds a byte, but even twice this size fits the 32-bit length Encode passes.
constexpr size_t kPushPieceSize = 64 * 1024;
constexpr const char* kUtf8 = "utf-8";
constexpr const char* kQuotedPrintable = "quoted-printable";
constexpr const char* kBase64 = "base64";
constexpr const char* kDefaultType = "application/octet-stream";

// One stream-fed part and the file that feeds it.
struct Source {
    std::string path;  // as given on the command line
    // Held by pointer because an InputFile can be neither copied nor moved, while a Source is
    // moved into the builder's list.
    std::unique_ptr<InputFile> input;
    // Released by MessageBuilder's destructor and not by Source itself, so a Source that has a
    // stream must reach sources_.
    QVMIME_STREAM stream = nullptr;
    bool canonicalLineEnds = false;  // text: every line end written as CR LF
    // Used across all the pieces of one file, so each file needs its own.
    LineEndCanonicalizer lineEnds;
};

// What a leaf of the new message is.
struct Leaf {
    std::string type;
    std::string encoding;
    std::string charset;      // "" for none
    std::string fileName;     // "" for a body without a name
    std::string disposition;  // "attachment", "inline" or ""
    std::string contentId;    // with its angle brackets, or ""
    bool canonicalLineEnds = false;
};

// Takes the encoded bytes from the library; context is the OutputFile that Encode puts in the
// callbacks. The result of Write goes back as it is, 0 or the code of the failure.
QVMIME_U32 QVMIME_CALL WriteToOutput(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length,
                                     QVMIME_U32) {
    return static_cast<OutputFile*>(context)->Write(data, length);
}

// Lower-cased first because media types ignore case. A string shorter than five characters
// compares unequal, so it needs no length check.
bool IsTextType(const std::string& type) { return AsciiLower(type).compare(0, 5, "text/") == 0; }

// The two types whose body is a whole message. DescribeFile lets them keep their type when their
// bytes fit lines, and replaces other message/ types.
bool IsMessageType(const std::string& type) {
    std::string lower = AsciiLower(type);
    return lower == "message/rfc822" || lower == "message/global";
}

// A media type as --type takes it: "type/subtype" of token characters.
bool IsMediaType(const std::string& type) {
    size_t slash = type.find('/');
    // Both sides of the first slash need a character: "/png" and "image/" are refused.
    if (slash == std::string::npos || slash == 0 || slash + 1 == type.size()) return false;
    for (size_t i = 0; i < type.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(type[i]);
        bool token = c > 32 && c < 127 && std::string_view("()<>@,;:\\\"[]?=").find(static_cast<char>(c)) ==
                                                 std::string_view::npos;
        if (!(token || (c == '/' && i == slash))) return false;
    }
    return true;
}

// Owns a message while it is built: the library handles, the streams of its leaves and the files
// that feed them. Create comes first, then headers, containers and leaves, and last a single
// Encode, which reads the files to their end. Failures come back as codes and are left to RunPack
// to report.
class MessageBuilder {
public:
    // Frees whatever exists, at whatever step the building ended: the streams, then the nested
    // containers, then the message. Leaf handles are in none of the lists because AddLeaf releases
    // them itself.
    ~MessageBuilder() {
        for (Source& source : sources_) {
            if (source.stream != nullptr) QVMIMEReleaseStream(source.stream);
        }
        for (QVMIME_HANDLE container : containers_) QVMIMERelease(container);
        if (message_ != nullptr) QVMIMERelease(message_);
    }

    uint32_t Create() {
        message_ = QVMIMECreate();
        return message_ == nullptr ? QVMIMEGetLastError() : 0;
    }

    QVMIME_HANDLE Message() const { return message_; }

    uint32_t SetHeader(QVMIME_HANDLE entity, const char* name, const std::string& value) {
        return QVMIMESetContentHeader(entity, name, value.c_str()) ? 0 : QVMIMEGetLastError();
    }

    // A multipart entity of that subtype inside parent (null: the message
    // itself becomes it); *made is the entity to add parts to.
    uint32_t AddContainer(QVMIME_HANDLE parent, const char* subtype, QVMIME_HANDLE* made) {
        // With a null parent the message itself gets the multipart type, so this can be asked for
        // once per message: a second time would set Content-Type on the same entity again.
        QVMIME_HANDLE container = parent == nullptr ? message_ : QVMIMECreate();
        if (container == nullptr) return QVMIMEGetLastError();
        // Listed before the steps that can fail, so that the destructor releases it in either
        // case. The message is not listed, as it has a release of its own there.
        if (parent != nullptr) containers_.push_back(container);
        uint32_t code = SetHeader(container, "Content-Type", std::string("multipart/") + subtype);
        if (code == 0 && parent != nullptr && !QVMIMEAddPart(parent, container)) code = QVMIMEGetLastError();
        *made = container;
        return code;
    }

    // Adds a stream-fed leaf to parent; a null parent makes the message
    // itself the leaf (a message of one body).
    uint32_t AddLeaf(QVMIME_HANDLE parent, Source source, const Leaf& leaf) {
        QVMIME_HANDLE part = parent == nullptr ? message_ : QVMIMECreate();
        if (part == nullptr) return QVMIMEGetLastError();
        uint32_t code = DescribePart(part, leaf);
        if (code == 0) {
            source.stream = QVMIMEAddPartFromStream(part);
            if (source.stream == nullptr) code = QVMIMEGetLastError();
        }
        if (code == 0 && parent != nullptr && !QVMIMEAddPart(parent, part)) code = QVMIMEGetLastError();
        // Runs on failure too. The handle is not needed after this, since Encode works through the
        // stream in source. With a null parent, part is the message, which must stay.
        if (parent != nullptr) QVMIMERelease(part);
        source.canonicalLineEnds = leaf.canonicalLineEnds;
        // A stream is kept even when the part could not be added, because the destructor finds
        // streams only through this list. Leaves must be added in the order in which the writer
        // reaches them, as Encode feeds the files in list order.
        if (source.stream != nullptr) sources_.push_back(std::move(source));
        return code;
    }

    // Encodes into out, pushing every part's file when the writer reaches
    // it. On failure *failedPath names the file that failed, if any.
    uint32_t Encode(OutputFile* out, const std::string& outName, std::string* failedPath) {
        int64_t total = 0;
        for (const Source& source : sources_) {
            int64_t size = source.input->Size();
            // One unknown size makes the whole total unknown, and it stays so: sizes of 100, -1
            // and 50 give 100, -1 and -1.
            total = size < 0 || total < 0 ? -1 : total + size;
        }
        ProgressLine progress("writing", outName, total);
        uint64_t done = 0;
        MIMEEncodeCallbacks callbacks = {nullptr, &WriteToOutput, out};
        // The callbacks receive the encoded bytes. With stream-fed parts the call normally comes
        // back unfinished, with MIMELIB_S_PENDING as the last error, and the loop below supplies
        // the bytes of the parts.
        if (QVMIMEEncodeMessageToStream(message_, &callbacks)) return 0;
        uint32_t code = QVMIMEGetLastError();
        std::vector<char> buffer(kPushPieceSize);
        std::string canonical;
        for (Source& source : sources_) {
            // The write that ends one file returns MIMELIB_S_PENDING when another part waits for
            // its bytes, so that code is the sign to go on with the next source. Anything else is
            // returned as the result.
            if (code != MIMELIB_S_PENDING) return code;
            for (;;) {
                size_t count = 0;
                uint32_t readCode = source.input->Read(buffer.data(), buffer.size(), &count);
                if (readCode != 0) {
                    *failedPath = source.path;
                    return readCode;
                }
                // Counts bytes read from the files, not encoded bytes, to match a total made of
                // file sizes.
                done += count;
                progress.Update(done);
                const char* data = buffer.data();
                size_t length = count;
                if (source.canonicalLineEnds) {
                    canonical.clear();
                    // A count of 0 tells the converter that the file has ended, and it may then
                    // still give out a line end it was holding.
                    source.lineEnds.Convert(data, count, count == 0, &canonical);
                    data = canonical.data();
                    length = canonical.size();
                    // The last line end of the file goes with the end flag.
                    if (count == 0 && length > 0) {
                        // Such a held line end is written with the end flag at 0. Setting length
                        // to 0 makes the write below an empty one that carries the flag.
                        code = QVMIMEWriteStream(source.stream, data, static_cast<QVMIME_U32>(length), 0);
                        if (code != 0) break;
                        length = 0;
                    }
                }
                code = QVMIMEWriteStream(source.stream, data, static_cast<QVMIME_U32>(length), count == 0 ? 1u : 0u);
                // Before the end of the file only a 0 leads to another read. A failure leaves this
                // loop and is returned at the top of the outer one, or after it when this was the
                // last source.
                if (count == 0 || code != 0) break;
            }
        }
        return code;
    }

private:
    // Sets the fields in an order that matters: charset is a parameter of Content-Type, and the
    // file name goes into Content-Disposition and Content-Type, so those fields have to be there
    // first. The first failure skips the remaining steps and is returned.
    uint32_t DescribePart(QVMIME_HANDLE part, const Leaf& leaf) {
        uint32_t code = SetHeader(part, "Content-Type", leaf.type);
        if (code == 0 && !leaf.charset.empty()) code = SetParameter(part, "Content-Type", "charset", leaf.charset);
        if (code == 0) code = SetHeader(part, "Content-Transfer-Encoding", leaf.encoding);
        if (code == 0 && !leaf.contentId.empty()) code = SetHeader(part, "Content-ID", leaf.contentId);
        if (code == 0 && !leaf.disposition.empty()) code = SetHeader(part, "Content-Disposition", leaf.disposition);
        // The name in every form readers look for (Content-Disposition
        // filename, Content-Type name).
        if (code == 0 && !leaf.fileName.empty() && !QVMIMEUtilSetFileName(part, leaf.fileName.c_str())) {
            code = QVMIMEGetLastError();
        }
        return code;
    }

    uint32_t SetParameter(QVMIME_HANDLE part, const char* field, const char* name, const std::string& value) {
        return QVMIMESetContentHeaderParam(part, field, name, value.c_str()) ? 0 : QVMIMEGetLastError();
    }

    QVMIME_HANDLE message_ = nullptr;
    std::vector<QVMIME_HANDLE> containers_;
    std::vector<Source> sources_;
};

// Address lists are folded after a comma before a line grows past this.
constexpr size_t kAddressFoldLength = 76;

// Joins the addresses into one field value, with folds between them. prefixLength is the room
// taken on the first line by the field name, the colon and a space: 4 for "To: ".
std::string JoinAddresses(const std::vector<std::string>& addresses, size_t prefixLength) {
    std::string joined;
    size_t lineLength = prefixLength;
    for (const std::string& address : addresses) {
        std::string text = HeaderTextForMessage(address, true);
        if (!joined.empty()) {
            joined += ",";
            // The 2 is for the comma and the space. After "To: " and an address of 30 characters
            // lineLength is 34; one of 40 makes 34 + 40 + 2 = 76 and stays, one of 41 makes 77 and
            // goes to a new line, which begins with the single space counted as 1.
            if (lineLength + text.size() + 2 > kAddressFoldLength) {
                joined += "\r\n ";
                lineLength = 1;
            } else {
                joined += " ";
                lineLength += 2;
            }
        }
        joined += text;
        // An encoded address can hold folds of its own; then only the text after its last line end
        // counts towards the current line.
        size_t lastBreak = text.rfind('\n');
        lineLength = lastBreak == std::string::npos ? lineLength + text.size() : text.size() - lastBreak - 1;
    }
    return joined;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A file to attach, with the --type given before it, if any.
struct Attachment {
    std::string path;
    // In lower case from --type, or empty to let DescribeFile choose by the file name.
    std::string type;
    // Decides the disposition, the container (related or mixed) and whether the part gets a
    // Content-ID.
    bool isInline = false;
};

// The fields a --header may not set: the tool writes them for the parts.
const char* const kStructuralFields[] = {"Content-Type", "Content-Transfer-Encoding", "MIME-Version",
                                         "Content-Disposition"};

struct ExtraField {
    std::string name;
    // Plain UTF-8, trimmed; RunPack encodes it when it sets the field.
    std::string value;
};

// Parses "NAME:VALUE"; false with *error for a malformed one.
bool ParseExtraField(const std::string& text, ExtraField* field, std::string* error) {
    size_t colon = text.find(':');
    // Without a colon the name stays empty and is refused below, so colon is a real position by
    // the time the value is cut out after it.
    std::string name = colon == std::string::npos ? std::string() : std::string(TrimSpace(text.substr(0, colon)));
    bool nameOk = !name.empty();
    // Leaves codes 33 to 126 without the colon. Bytes of non-ASCII text fail whether char is
    // signed or not: they are either negative or above 127.
    for (char c : name) nameOk = nameOk && c > 32 && c < 127 && c != ':';
    if (!nameOk) {
        *error = "--header needs NAME:VALUE with a field name of printable ASCII";
        return false;
    }
    for (const char* structural : kStructuralFields) {
        if (EqualsIgnoringCase(name, structural)) {
            *error = "--header cannot set " + std::string(structural) + ": the parts have their own";
            return false;
        }
    }
    std::string value(TrimSpace(text.substr(colon + 1)));
    // A line break inside the value would begin another header line in the message.
    if (HasLineBreak(value) || !IsValidUtf8(value)) {
        *error = "--header " + name + " must be one line of UTF-8 text";
        return false;
    }
    field->name = name;
    field->value = value;
    return true;
}

// The Content-ID of an inline file, which the HTML names as "cid:NAME":
// the file name, with what may not stand in an identifier as "_".
std::string ContentIdFor(const std::string& fileName, std::vector<std::string>* used) {
    std::string id;
    for (char c : fileName) {
        // Works byte by byte, so a two-byte UTF-8 letter becomes "__". The name "my logo.png"
        // becomes "my_logo.png", and the HTML has to use that form.
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_' || c == '@';
        id.push_back(keep ? c : '_');
    }
    std::string unique = id;
    // Different names can end up as the same identifier. The first "my_logo.png" keeps its name,
    // the next becomes "my_logo.png-2", then "-3"; each candidate is compared with all those given
    // out so far, in the order of the files.
    for (unsigned n = 2;; ++n) {
        bool taken = false;
        for (const std::string& other : *used) taken = taken || other == unique;
        if (!taken) break;
        unique = id + "-" + std::to_string(n);
    }
    used->push_back(unique);
    return "<" + unique + ">";
}

// Reads a file once through to learn what its bytes are, then goes back to
// its start for the writing.
uint32_t ScanFile(InputFile* input, TextScanner* scanner) {
    std::vector<char> buffer(kPushPieceSize);
    for (;;) {
        size_t count = 0;
        uint32_t code = input->Read(buffer.data(), buffer.size(), &count);
        if (code != 0) return code;
        if (count == 0) break;
        scanner->Feed(buffer.data(), count);
    }
    scanner->Finish();
    // Encode reads on from wherever the input stands, so without this it would find the file
    // already at its end.
    return input->Rewind();
}

// How an attached file goes: its type, encoding, character set and line
// ends, from its name (or --type) and, for text and messages, its bytes.
uint32_t DescribeFile(const Attachment& attachment, InputFile* input, Leaf* leaf) {
    std::string name = BaseName(attachment.path);
    leaf->fileName = name;
    leaf->disposition = attachment.isInline ? "inline" : "attachment";
    leaf->type = attachment.type.empty() ? ContentTypeOfFile(name) : attachment.type;
    // Text goes as quoted-printable, anything else as base64 (the library's
    // own choice, with base64 where it would say binary).
    leaf->encoding = IsTextType(leaf->type) ? kQuotedPrintable : kBase64;
    // Other message types (partial, external-body) cannot hold a file's bytes.
    if (AsciiLower(leaf->type).compare(0, 8, "message/") == 0 && !IsMessageType(leaf->type)) {
        leaf->type = kDefaultType;
    }
    // Other files are not read here, since neither their type nor base64 depends on their bytes.
    if (!IsTextType(leaf->type) && !IsMessageType(leaf->type)) return 0;
    TextScanner scanner;
    uint32_t code = ScanFile(input, &scanner);
    if (code != 0) return code;
    if (!scanner.FitsLines()) {
        // NUL bytes or endless lines are no text: sent as they are, in base64.
        if (IsMessageType(leaf->type)) leaf->type = kDefaultType;
        // canonicalLineEnds stays false, so Encode passes the bytes on unchanged. A text type is
        // kept: such a file can go as text/plain in base64, without a charset.
        leaf->encoding = kBase64;
        return 0;
    }
    leaf->canonicalLineEnds = true;
    if (IsMessageType(leaf->type)) {
        // A message body is never base64: 7bit or 8bit, as its bytes are.
        leaf->encoding = scanner.IsAscii() ? "7bit" : "8bit";
        return 0;
    }
    leaf->encoding = kQuotedPrintable;
    // Text that is not UTF-8 goes without a charset, as nothing here tells which one it has.
    if (scanner.IsUtf8()) leaf->charset = kUtf8;
    return 0;
}

}  // namespace

// Checks the command line first, then sets the header fields, opens the inputs while building the
// tree of parts, and creates OUT only after all that. Until then a return leaves OUT untouched.
// From the header fields on, code holds the first failure, and the steps that follow run only
// while it is 0.
int RunPack(const std::vector<std::string>& args) {
    const std::vector<OptionSpec> options = {
        {"-o", "--output", true}, {"--subject", "-s", true}, {"--from", "-f", true},   {"--to", "-t", true},
        {"--cc", nullptr, true},  {"--bcc", nullptr, true},  {"--reply-to", nullptr, true},
        {"--header", nullptr, true}, {"--text", nullptr, true}, {"--html", nullptr, true},
        {"--inline", nullptr, true}, {"--type", nullptr, true}};
    Arguments arguments;
    // A result of 0 or more is the exit code of a command that is already finished; a negative one
    // means to go on.
    int done = StartCommand("pack", kPackHelp, args, options, &arguments);
    if (done >= 0) return done;
    if (!arguments.Has("-o") || arguments.Value("-o").empty()) return ReportUsage("pack", "-o OUT is required");

    // Files in order, each with the --type given just before it.
    std::vector<Attachment> attachments;
    std::vector<Attachment> inlines;
    std::string pendingType;
    // An empty name marks a plain FILE. With "--type image/png a.bin b.bin" the type goes to a.bin
    // and is then cleared, so b.bin gets its type from its own name.
    for (const auto& [name, value] : arguments.Sequence()) {
        if (name == "--type") {
            if (!IsMediaType(value)) return ReportUsage("pack", "'" + value + "' is not a content type such as image/png");
            pendingType = AsciiLower(value);
        } else if (name.empty() || name == "--inline") {
            Attachment attachment{value, pendingType, name == "--inline"};
            (name.empty() ? attachments : inlines).push_back(attachment);
            pendingType.clear();
        }
    }
    // A type still pending here had no file after it.
    if (!pendingType.empty()) return ReportUsage("pack", "--type goes before the FILE it describes");
    bool hasText = arguments.Has("--text");
    bool hasHtml = arguments.Has("--html");
    // Inline files do not count as content, since they are only there for an HTML body to show.
    if (!hasText && !hasHtml && attachments.empty()) {
        return ReportUsage("pack", "nothing to pack: give --text, --html or a FILE");
    }
    if (!inlines.empty() && !hasHtml) return ReportUsage("pack", "--inline files go with an --html body");
    for (const std::vector<Attachment>* list : {&attachments, &inlines}) {
        for (const Attachment& file : *list) {
            // InputFile takes "-" for standard input, which has no name to give the part. For text
            // and message types DescribeFile also has to read the input twice.
            if (file.path == "-") {
                return ReportUsage("pack", "an attachment needs a file name; use --text - for standard input");
            }
            if (BaseName(file.path).empty()) return ReportUsage("pack", "'" + file.path + "' names no file");
        }
    }
    // Standard input can be read through only once, and --text is the option that may have it.
    if (hasHtml && arguments.Value("--html") == "-") return ReportUsage("pack", "--html needs a file");
    for (const char* field : {"--subject", "--from", "--to", "--cc", "--bcc", "--reply-to"}) {
        for (const std::string& value : arguments.Values(field)) {
            // A line break here would begin a new header line in the message, so it is refused
            // before any field is set.
            if (HasLineBreak(value) || !IsValidUtf8(value)) {
                return ReportUsage("pack", std::string(field) + " must be one line of UTF-8 text");
            }
        }
    }
    std::vector<ExtraField> extraFields;
    for (const std::string& text : arguments.Values("--header")) {
        ExtraField field;
        std::string error;
        if (!ParseExtraField(text, &field, &error)) return ReportUsage("pack", error);
        extraFields.push_back(field);
    }
    std::string outPath = arguments.Value("-o");
    std::vector<std::string> inputs;
    for (const std::vector<Attachment>* list : {&attachments, &inlines}) {
        for (const Attachment& file : *list) inputs.push_back(file.path);
    }
    if (hasText) inputs.push_back(arguments.Value("--text"));
    if (hasHtml) inputs.push_back(arguments.Value("--html"));
    for (const std::string& input : inputs) {
        // Creating OUT empties an existing file, so an input that is the same file would be gone
        // before Encode reads it. IsSameFile finds this even when the two paths are written
        // differently; "-" is no file to compare.
        if (outPath != "-" && input != "-" && IsSameFile(input, outPath)) {
            return ReportUsage("pack", "the message would overwrite its input '" + input + "'");
        }
    }
    if (!arguments.Has("--from")) ReportWarning("no --from: the message has no From field, which mail needs");

    MessageBuilder builder;
    uint32_t code = builder.Create();
    if (code != 0) return ReportFailure("build", outPath, code);
    QVMIME_HANDLE message = builder.Message();
    // Whether a --header sets this field, in any mix of upper and lower case. A Date or Message-ID
    // of the user's then takes the place of the generated one.
    auto given = [&](const char* name) {
        for (const ExtraField& field : extraFields) {
            if (EqualsIgnoringCase(field.name, name)) return true;
        }
        return false;
    };
    code = builder.SetHeader(message, "MIME-Version", "1.0");
    if (code == 0 && !given("Date")) code = builder.SetHeader(message, "Date", LocalMessageDate());
    if (code == 0 && arguments.Has("--from")) {
        code = builder.SetHeader(message, "From", HeaderTextForMessage(arguments.Value("--from"), true));
    }
    if (code == 0 && arguments.Has("--reply-to")) {
        // 10 is the length of "Reply-To: ".
        code = builder.SetHeader(message, "Reply-To", JoinAddresses(arguments.Values("--reply-to"), 10));
    }
    const struct {
        const char* option;
        const char* field;
    } kAddressFields[] = {{"--to", "To"}, {"--cc", "Cc"}, {"--bcc", "Bcc"}};
    for (const auto& address : kAddressFields) {
        if (code == 0 && arguments.Has(address.option)) {
            // The 2 stands for the colon and the space after the field name.
            code = builder.SetHeader(message, address.field,
                                     JoinAddresses(arguments.Values(address.option), std::string(address.field).size() + 2));
        }
    }
    if (code == 0 && arguments.Has("--subject")) {
        std::string subject = arguments.Value("--subject");
        // The subject is passed as plain UTF-8, unlike the addresses, which HeaderTextForMessage
        // has prepared before SetHeader gets them.
        if (!QVMIMEUtilSetHeaderText(message, "Subject", subject.c_str())) code = QVMIMEGetLastError();
    }
    if (code == 0 && !given("Message-ID")) {
        // The invalid top-level domain is reserved, so the identifier cannot clash with one from a
        // real host.
        code = builder.SetHeader(message, "Message-ID", std::string("<").append(UniqueToken()).append("@qvmime.invalid>"));
    }
    for (const ExtraField& field : extraFields) {
        // The false marks plain text; address fields pass true.
        if (code == 0) code = builder.SetHeader(message, field.name.c_str(), HeaderTextForMessage(field.value, false));
    }
    if (code != 0) return ReportFailure("build", outPath, code);

    // Every input is opened before anything is written, so that a missing
    // file leaves no half-written message.
    auto openSource = [](const std::string& path, Source* source) {
        source->path = path;
        // Made afresh for each source; on failure the caller drops the Source, which has no stream
        // yet.
        source->input = std::make_unique<InputFile>();
        return source->input->Open(path);
    };
    // The shape: mixed (body, attachments) around related (alternative,
    // inline files) around alternative (text, HTML); a level with one
    // part is left out.
    size_t bodies = (hasText ? 1 : 0) + (hasHtml ? 1 : 0);
    QVMIME_HANDLE mixed = nullptr, related = nullptr, alternative = nullptr;
    // The outermost container that is needed is the message itself, and the others are nested in
    // it. With text, HTML, an inline file and an attachment, the message is mixed, related is
    // inside it and alternative inside that. With HTML and an inline file alone, the message is
    // related. With a single body and no files all three stay null, and AddLeaf makes the message
    // the leaf.
    if (!attachments.empty()) code = builder.AddContainer(nullptr, "mixed", &mixed);
    if (code == 0 && !inlines.empty()) code = builder.AddContainer(mixed, "related", &related);
    QVMIME_HANDLE bodyParent = related != nullptr ? related : mixed;
    if (code == 0 && bodies == 2) code = builder.AddContainer(bodyParent, "alternative", &alternative);
    if (alternative != nullptr) bodyParent = alternative;
    if (code != 0) return ReportFailure("build", outPath, code);

    const struct {
        bool wanted;
        const char* option;
        const char* type;
    } kBodies[] = {{hasText, "--text", "text/plain"}, {hasHtml, "--html", "text/html"}};
    // The text comes before the HTML because in multipart/alternative the last form is the
    // preferred one. Bodies are also added before files, so that the HTML, or the alternative
    // holding it, is the first part of related, which is the one readers show.
    for (const auto& body : kBodies) {
        if (!body.wanted) continue;
        Source source;
        std::string path = arguments.Value(body.option);
        code = openSource(path, &source);
        if (code != 0) return ReportReadFailure(path == "-" ? "standard input" : path, path, code);
        Leaf leaf;
        leaf.type = body.type;
        leaf.charset = kUtf8;
        leaf.encoding = kQuotedPrintable;
        leaf.canonicalLineEnds = true;
        code = builder.AddLeaf(bodyParent, std::move(source), leaf);
        if (code != 0) return ReportFailure("build", outPath, code);
    }
    std::vector<std::string> contentIds;
    // Inline files come before attachments because related stands ahead of them in mixed. This
    // keeps the builder's list of sources in the order of the writer.
    for (const std::vector<Attachment>* list : {&inlines, &attachments}) {
        for (const Attachment& file : *list) {
            Source source;
            code = openSource(file.path, &source);
            Leaf leaf;
            // Has to come before AddLeaf, which moves source away, and it leaves the input back at
            // its start for Encode.
            if (code == 0) code = DescribeFile(file, source.input.get(), &leaf);
            if (code != 0) return ReportReadFailure(file.path, file.path, code);
            if (file.isInline) leaf.contentId = ContentIdFor(leaf.fileName, &contentIds);
            // Neither container is null here: related exists whenever there are inline files, and
            // mixed whenever there are attachments.
            code = builder.AddLeaf(file.isInline ? related : mixed, std::move(source), leaf);
            if (code != 0) return ReportFailure("build", outPath, code);
        }
    }

    OutputFile out;
    // Not exclusive, so an existing OUT is replaced; from here on its old content is gone.
    code = out.Create(outPath, false);
    if (code != 0) return ReportWriteFailure(outPath, code);
    std::string failedPath;
    code = builder.Encode(&out, outPath == "-" ? "standard output" : outPath, &failedPath);
    // Closed after a failure as well. The last gathered bytes are written only now, so a full disk
    // may first show here; an earlier failure keeps its own code, since it is the cause.
    uint32_t closeCode = out.Close();
    if (code == 0) code = closeCode;
    if (code != 0) {
        // Leaves no partial message behind. This comes after Close because Windows may refuse to
        // delete a file that is still open.
        if (outPath != "-") RemoveFile(outPath);
        // Encode sets failedPath only when reading an input failed, so the message names that
        // input; other failures are put down to OUT.
        if (!failedPath.empty()) return ReportReadFailure(failedPath, failedPath, code);
        return ReportWriteFailure(outPath, code);
    }
    return kExitDone;
}

}  // namespace qvmime::tool
