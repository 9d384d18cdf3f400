// qvmime pack -o OUT|- [--subject S] [--from A] [--to B]... [--text FILE|-] FILE...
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
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kPackHelp[] =
    "Usage: qvmime pack -o OUT|- [--subject S] [--from A] [--to B]... [--text FILE|-] FILE...\n"
    "\n"
    "Builds a message into OUT ('-': standard output): the text of --text as\n"
    "quoted-printable UTF-8, then each FILE as an attachment with the content\n"
    "type the registry gives its extension (application/octet-stream when\n"
    "none) and its file name. Non-ASCII subjects, display names and file\n"
    "names are encoded. Files are read while the message is written.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT   the message file to write ('-': standard output)\n"
    "  --subject S        the Subject\n"
    "  --from A           the From address\n"
    "  --to B             a To address (repeat for more)\n"
    "  --text FILE|-      the text of the message ('-': standard input)\n";

constexpr size_t kPushPieceSize = 64 * 1024;
constexpr const char* kTextContentType = "text/plain";
constexpr const char* kTextCharset = "utf-8";
constexpr const char* kTextEncoding = "quoted-printable";

// One stream-fed part and the file that feeds it.
struct Source {
    std::string path;        // as given on the command line
    std::unique_ptr<InputFile> input;
    QVMIME_STREAM stream = nullptr;
};

// Whether a file name can stand in a plain (quoted) parameter and come back
// unchanged: printable ASCII without quote, backslash or semicolon (which
// the parameter reader does not treat as quoted), no "=?" (it would read as
// an encoded word) and no space at either end (it would be trimmed).
bool IsPlainParameterValue(const std::string& name) {
    return IsPrintableAscii(name) && name.find_first_of("\"\\;") == std::string::npos &&
           name.find("=?") == std::string::npos && name.front() != ' ' && name.back() != ' ';
}

QVMIME_U32 QVMIME_CALL WriteToOutput(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length,
                                     QVMIME_U32) {
    return static_cast<OutputFile*>(context)->Write(data, length);
}

class MessageBuilder {
public:
    ~MessageBuilder() {
        for (Source& source : sources_) {
            if (source.stream != nullptr) QVMIMEReleaseStream(source.stream);
        }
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

    // Adds a stream-fed part; the single part of a message without
    // attachments is the message itself.
    uint32_t AddPart(Source source, const std::string& type, const std::string& encoding,
                     const std::string& fileName, bool asSingleBody) {
        QVMIME_HANDLE part = asSingleBody ? message_ : QVMIMECreate();
        if (part == nullptr) return QVMIMEGetLastError();
        uint32_t code = DescribePart(part, type, encoding, fileName);
        if (code == 0) {
            source.stream = QVMIMEAddPartFromStream(part);
            if (source.stream == nullptr) code = QVMIMEGetLastError();
        }
        if (code == 0 && !asSingleBody && !QVMIMEAddPart(message_, part)) code = QVMIMEGetLastError();
        if (!asSingleBody) QVMIMERelease(part);
        if (source.stream != nullptr) sources_.push_back(std::move(source));
        return code;
    }

    // Encodes into out, pushing every part's file when the writer reaches
    // it. On failure *failedPath names the file that failed, if any.
    uint32_t Encode(OutputFile* out, const std::string& outName, std::string* failedPath) {
        int64_t total = 0;
        for (const Source& source : sources_) {
            int64_t size = source.input->Size();
            total = size < 0 || total < 0 ? -1 : total + size;
        }
        ProgressLine progress("writing", outName, total);
        uint64_t done = 0;
        MIMEEncodeCallbacks callbacks = {nullptr, &WriteToOutput, out};
        if (QVMIMEEncodeMessageToStream(message_, &callbacks)) return 0;
        uint32_t code = QVMIMEGetLastError();
        std::vector<char> buffer(kPushPieceSize);
        for (Source& source : sources_) {
            if (code != MIMELIB_S_PENDING) return code;
            for (;;) {
                size_t count = 0;
                uint32_t readCode = source.input->Read(buffer.data(), buffer.size(), &count);
                if (readCode != 0) {
                    *failedPath = source.path;
                    return readCode;
                }
                done += count;
                progress.Update(done);
                code = QVMIMEWriteStream(source.stream, buffer.data(), static_cast<QVMIME_U32>(count),
                                         count == 0 ? 1u : 0u);
                if (count == 0 || code != 0) break;
            }
        }
        return code;
    }

private:
    uint32_t DescribePart(QVMIME_HANDLE part, const std::string& type, const std::string& encoding,
                          const std::string& fileName) {
        uint32_t code = SetHeader(part, "Content-Type", type);
        if (code == 0 && fileName.empty()) {
            code = SetParameter(part, "Content-Type", "charset", kTextCharset, nullptr);
        }
        if (code == 0 && !fileName.empty()) {
            code = SetParameter(part, "Content-Type", "name", HeaderTextForParameter(fileName), nullptr);
        }
        if (code == 0) code = SetHeader(part, "Content-Transfer-Encoding", encoding);
        if (code == 0 && !fileName.empty()) {
            code = SetHeader(part, "Content-Disposition", "attachment");
            if (code == 0 && IsPlainParameterValue(fileName)) {
                code = SetParameter(part, "Content-Disposition", "filename", fileName, nullptr);
            } else if (code == 0) {
                // The extended form: UTF-8, no language, percent escapes.
                code = SetParameter(part, "Content-Disposition", "filename", PercentEncode(fileName), "utf-8");
            }
        }
        return code;
    }

    // The Content-Type name of older readers: as it is, or encoded words.
    static std::string HeaderTextForParameter(const std::string& fileName) {
        if (IsPlainParameterValue(fileName)) return fileName;
        std::string words;
        return EncodeHeaderWords(fileName, "utf-8", false, &words) ? words : PercentEncode(fileName);
    }

    uint32_t SetParameter(QVMIME_HANDLE part, const char* field, const char* name, const std::string& value,
                          const char* charset) {
        bool done = charset == nullptr
                        ? QVMIMESetContentHeaderParam(part, field, name, value.c_str())
                        : QVMIMESetContentHeaderParamEx(part, field, name, value.c_str(), charset, "");
        return done ? 0 : QVMIMEGetLastError();
    }

    QVMIME_HANDLE message_ = nullptr;
    std::vector<Source> sources_;
};

// Address lists are folded after a comma before a line grows past this.
constexpr size_t kAddressFoldLength = 76;
constexpr size_t kToFieldPrefixLength = 4;  // "To: "

std::string JoinAddresses(const std::vector<std::string>& addresses) {
    std::string joined;
    size_t lineLength = kToFieldPrefixLength;
    for (const std::string& address : addresses) {
        std::string text = HeaderTextForMessage(address, true);
        if (!joined.empty()) {
            joined += ",";
            if (lineLength + text.size() + 2 > kAddressFoldLength) {
                joined += "\r\n ";
                lineLength = 1;
            } else {
                joined += " ";
                lineLength += 2;
            }
        }
        joined += text;
        size_t lastBreak = text.rfind('\n');
        lineLength = lastBreak == std::string::npos ? lineLength + text.size() : text.size() - lastBreak - 1;
    }
    return joined;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

int RunPack(const std::vector<std::string>& args) {
    const std::vector<OptionSpec> options = {{"-o", "--output", true}, {"--subject", "-s", true},
                                             {"--from", "-f", true},   {"--to", "-t", true},
                                             {"--text", nullptr, true}};
    Arguments arguments;
    int done = StartCommand("pack", kPackHelp, args, options, &arguments);
    if (done >= 0) return done;
    if (!arguments.Has("-o") || arguments.Value("-o").empty()) return ReportUsage("pack", "-o OUT is required");
    const std::vector<std::string>& files = arguments.Operands();
    bool hasText = arguments.Has("--text");
    if (!hasText && files.empty()) return ReportUsage("pack", "nothing to pack: give --text or a FILE");
    for (const std::string& file : files) {
        if (file == "-") return ReportUsage("pack", "an attachment needs a file name; use --text - for standard input");
        if (BaseName(file).empty()) return ReportUsage("pack", "'" + file + "' names no file");
    }
    for (const char* field : {"--subject", "--from", "--to"}) {
        for (const std::string& value : arguments.Values(field)) {
            if (HasLineBreak(value) || !IsValidUtf8(value)) {
                return ReportUsage("pack", std::string(field) + " must be one line of UTF-8 text");
            }
        }
    }
    std::string outPath = arguments.Value("-o");
    std::vector<std::string> inputs = files;
    if (hasText) inputs.push_back(arguments.Value("--text"));
    for (const std::string& input : inputs) {
        if (outPath != "-" && input != "-" && IsSameFile(input, outPath)) {
            return ReportUsage("pack", "the message would overwrite its input '" + input + "'");
        }
    }

    MessageBuilder builder;
    uint32_t code = builder.Create();
    if (code != 0) return ReportFailure("build", outPath, code);
    QVMIME_HANDLE message = builder.Message();
    code = builder.SetHeader(message, "MIME-Version", "1.0");
    if (code == 0) code = builder.SetHeader(message, "Date", LocalMessageDate());
    if (code == 0 && arguments.Has("--from")) {
        code = builder.SetHeader(message, "From", HeaderTextForMessage(arguments.Value("--from"), true));
    }
    if (code == 0 && arguments.Has("--to")) {
        code = builder.SetHeader(message, "To", JoinAddresses(arguments.Values("--to")));
    }
    if (code == 0 && arguments.Has("--subject")) {
        code = builder.SetHeader(message, "Subject", HeaderTextForMessage(arguments.Value("--subject"), false));
    }
    if (code == 0) code = builder.SetHeader(message, "Message-ID", std::string("<").append(UniqueToken()).append("@qvmime.invalid>"));
    if (code != 0) return ReportFailure("build", outPath, code);

    // Every input is opened before anything is written, so that a missing
    // file leaves no half-written message.
    auto openSource = [](const std::string& path, Source* source) {
        source->path = path;
        source->input = std::make_unique<InputFile>();
        return source->input->Open(path);
    };
    bool singleBody = files.empty();
    if (hasText) {
        Source source;
        std::string path = arguments.Value("--text");
        code = openSource(path, &source);
        if (code != 0) return ReportReadFailure(path == "-" ? "standard input" : path, path, code);
        code = builder.AddPart(std::move(source), kTextContentType, kTextEncoding, std::string(), singleBody);
        if (code != 0) return ReportFailure("build", outPath, code);
    }
    for (const std::string& file : files) {
        Source source;
        code = openSource(file, &source);
        if (code != 0) return ReportReadFailure(file, file, code);
        std::string name = BaseName(file);
        code = builder.AddPart(std::move(source), ContentTypeOfFile(name), TransferEncodingOfFile(name), name,
                               false);
        if (code != 0) return ReportFailure("build", outPath, code);
    }

    OutputFile out;
    code = out.Create(outPath, false);
    if (code != 0) return ReportWriteFailure(outPath, code);
    std::string failedPath;
    code = builder.Encode(&out, outPath == "-" ? "standard output" : outPath, &failedPath);
    uint32_t closeCode = out.Close();
    if (code == 0) code = closeCode;
    if (code != 0) {
        if (outPath != "-") RemoveFile(outPath);
        if (!failedPath.empty()) return ReportReadFailure(failedPath, failedPath, code);
        return ReportWriteFailure(outPath, code);
    }
    return kExitDone;
}

}  // namespace qvmime::tool
