// qvmime unpack FILE|- [-o DIR] [--part PATH]... [--attachments] [--type GLOB]...
// [--no-descend] [--mbox]: the chosen leaves decoded into files of DIR.
#include "commands.h"

#include <algorithm>
#include <map>
#include <memory>

#include "arguments.h"
#include "content_types.h"
#include "entity_fields.h"
#include "file_names.h"
#include "header_words.h"
#include "message_decoder.h"
#include "message_reader.h"
#include "os_services.h"
#include "output.h"
#include "part_selection.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kUnpackHelp[] =
    "Usage: qvmime unpack FILE|- [-o DIR] [--part PATH]... [--attachments]\n"
    "                     [--type GLOB]... [--no-descend] [--mbox]\n"
    "\n"
    "Decodes every part of the message that has a body into a file of DIR and\n"
    "prints the path of each file written. Without -o, DIR is a new folder in\n"
    "the current folder named after the message. An attached message\n"
    "(message/rfc822) is unpacked too: its parts become files of DIR.\n"
    "\n"
    "A file is named after the part's file name (Content-Disposition filename\n"
    "or Content-Type name), else part-PATH with an extension for its content\n"
    "type. Names are made safe: folders are stripped, control and reserved\n"
    "characters replaced, device names prefixed with '_'; no file is ever\n"
    "written outside DIR and no file is overwritten (a clash gets ' (2)', ...).\n"
    "\n"
    "A mailbox (mbox) holds many messages: each is unpacked into a folder of\n"
    "its own, DIR/1, DIR/2, ...\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR   the folder for the files (created when missing)\n"
    "  --part PATH        only the part at PATH, or the parts below it, as\n"
    "                     'qvmime tree' numbers them (repeat for more)\n"
    "  --attachments      only parts with a file name or an attachment\n"
    "                     disposition, not the text and HTML bodies\n"
    "  --type GLOB        only parts whose type matches GLOB, e.g. 'image/*'\n"
    "                     (repeat for more)\n"
    "  --no-descend       keep attached messages whole, as .eml files\n"
    "  --mbox             read FILE as a mailbox even without a leading\n"
    "                     'From ' line\n";

// How many numbered names are tried before a clash is given up as a failure.
constexpr unsigned kMaxClashNumber = 100000;
constexpr const char* kStandardInputFolder = "message";
constexpr const char* kStandardInputMailboxFolder = "mailbox";

// Makes a new folder named *folder, else "*folder (2)", ... and sets
// *folder to the one made.
uint32_t MakeNewFolder(std::string* folder) {
    std::string base = *folder;
    uint32_t code = 0;
    for (unsigned n = 1; n <= kMaxClashNumber; ++n) {
        *folder = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        code = MakeFolder(*folder);
        if (code != kCodeFileExists && code != kCodeAlreadyExists) break;
    }
    return code;
}

// Writes each body straight into its final file.
class FolderTarget : public BodyTarget {
public:
    FolderTarget(std::string folder, bool folderIsNew, PartSelection selection)
        : folder_(std::move(folder)), folderIsNew_(folderIsNew), selection_(std::move(selection)) {}

    const PartSelection& Selection() const { return selection_; }

    std::string FileOf(const DecodedPart& part) const override {
        auto found = written_.find(part.path);
        return found == written_.end() ? std::string() : found->second;
    }

    // The decoder whose message names a folder made for standard input.
    void SetDecoder(const MessageDecoder* decoder) { decoder_ = decoder; }

    uint32_t Open(DecodedPart& part) override {
        if (!selection_.Chooses(part)) return 0;
        uint32_t code = PrepareFolder();
        if (code != 0) return code;
        std::string name = SafeFileName(NameOfPart(part.entity));
        if (name.empty()) name = PartFileName(part.path, ExtensionForMediaType(part.type));
        auto file = std::make_unique<OutputFile>();
        std::string path;
        // Numbering goes on where the last file of that name stopped, so that
        // many parts of one name cost one try each.
        unsigned& n = nextNumber_[name];
        for (n = std::max(n, 1u); n <= kMaxClashNumber; ++n) {
            const std::string entry = n == 1 ? name : NumberedFileName(name, n);
            path = folder_ + kPathSeparator + entry;
            code = outputFolder_.Create(entry, file.get());
            if (code != kCodeFileExists && code != kCodeAlreadyExists) break;
        }
        if (code != 0) {
            ReportWriteFailure(path, code);
            return code;
        }
        open_[part.path] = {std::move(file), path};
        written_[part.path] = path;
        return 0;
    }

    uint32_t Write(DecodedPart& part, const QVMIME_BYTE* data, size_t length) override {
        auto found = open_.find(part.path);
        if (found == open_.end()) return 0;
        uint32_t code = found->second.file->Write(data, length);
        return code == 0 ? 0 : ReportFile("write", found->second.path, code);
    }

    // Closes and names the files of parts whose end never came (a message
    // cut short); returns 0 or the code of the first failure.
    uint32_t CloseCutFiles() {
        uint32_t first = 0;
        for (auto& entry : open_) {
            uint32_t code = entry.second.file->Close();
            if (code != 0) {
                ReportFile("write", entry.second.path, code);
                if (first == 0) first = code;
            } else {
                PrintLine(Printable(entry.second.path));
            }
        }
        open_.clear();
        return first;
    }

    uint32_t Close(DecodedPart& part) override {
        auto found = open_.find(part.path);
        if (found == open_.end()) return 0;
        std::string path = found->second.path;
        uint32_t code = found->second.file->Close();
        open_.erase(found);
        if (code != 0) return ReportFile("write", path, code);
        PrintLine(Printable(path));
        return 0;
    }

private:
    struct OpenFile {
        std::unique_ptr<OutputFile> file;
        std::string path;
    };

    uint32_t ReportFile(const char* action, const std::string& path, uint32_t code) {
        ReportFailure(action, path, code);
        return code;
    }

    // The folder is made when the first file needs it, so that a message
    // that fails early leaves nothing behind, and then opened once: every
    // file is created through that handle.
    uint32_t PrepareFolder() {
        if (folderReady_) return 0;
        uint32_t code = MakeTheFolder();
        if (code != 0) return code;
        code = outputFolder_.Open(folder_);
        if (code != 0) {
            ReportFolderFailure(folder_, code);
            return code;
        }
        folderReady_ = true;
        return 0;
    }

    uint32_t MakeTheFolder() {
        if (!folderIsNew_) {
            uint32_t code = MakeFolders(folder_);
            if (code != 0) {
                ReportFolderFailure(folder_, code);
                return code;
            }
            return 0;
        }
        std::string base = folder_;
        if (base.empty()) {
            std::optional<std::string> subject = FieldValue(decoder_->Message(), "Subject");
            if (subject) base = SafeFileName(DecodeHeaderText(*subject));
            if (base.empty()) base = kStandardInputFolder;
        }
        folder_ = base;
        uint32_t code = MakeNewFolder(&folder_);
        if (code != 0) {
            ReportFolderFailure(folder_, code);
            return code;
        }
        return 0;
    }

    std::string folder_;
    bool folderIsNew_;
    bool folderReady_ = false;
    const MessageDecoder* decoder_ = nullptr;
    OutputFolder outputFolder_;
    PartSelection selection_;
    std::map<std::string, OpenFile> open_;
    std::map<std::string, std::string> written_;  // part path -> file
    std::map<std::string, unsigned> nextNumber_;
};

// One folder target and decoder per message; a mailbox's messages go to
// numbered folders below the one folder.
class UnpackHandler : public MessageHandler {
public:
    UnpackHandler(std::string folder, bool folderIsNew, PartSelection selection, bool descend)
        : folder_(std::move(folder)), folderIsNew_(folderIsNew), selection_(std::move(selection)),
          descend_(descend) {}

    std::unique_ptr<MessageDecoder> NewDecoder(size_t number) override {
        if (number > 0 && !mailboxFolderReady_) {
            if (folder_.empty()) folder_ = kStandardInputMailboxFolder;
            // The mailbox's folder is made new (or taken as given with -o),
            // once; each message is a numbered folder in it.
            uint32_t code = folderIsNew_ ? MakeNewFolder(&folder_) : MakeFolders(folder_);
            if (code != 0) {
                ReportFolderFailure(folder_, code);
                return nullptr;
            }
            mailboxFolderReady_ = true;
        }
        std::string folder = number > 0 ? folder_ + kPathSeparator + std::to_string(number) : folder_;
        target_ = std::make_unique<FolderTarget>(folder, number == 0 && folderIsNew_, selection_);
        auto decoder = std::make_unique<MessageDecoder>(target_.get());
        decoder->SetDescend(descend_);
        target_->SetDecoder(decoder.get());
        return decoder;
    }

    int Finished(MessageDecoder& decoder, size_t, int decodeResult) override {
        uint32_t closeCode = target_->CloseCutFiles();
        int result = decodeResult == kExitDone ? decoder.CheckComplete() : decodeResult;
        if (closeCode != 0) result = kExitFailure;
        for (const std::string& path : target_->Selection().UnmatchedPaths()) {
            ReportWarning(Quoted(decoder.InputName()) + " has no part " + path);
        }
        target_.reset();
        return result;
    }

private:
    std::string folder_;
    bool folderIsNew_;
    PartSelection selection_;
    bool descend_;
    bool mailboxFolderReady_ = false;
    std::unique_ptr<FolderTarget> target_;
};

}  // namespace

int RunUnpack(const std::vector<std::string>& args) {
    Arguments arguments;
    int done = StartCommand("unpack", kUnpackHelp, args,
                            {{"-o", "--output", true},
                             {"--part", "-p", true},
                             {"--attachments", nullptr, false},
                             {"--type", nullptr, true},
                             {"--no-descend", nullptr, false},
                             {"--mbox", nullptr, false}},
                            &arguments);
    if (done >= 0) return done;
    if (arguments.Operands().size() != 1) return ReportUsage("unpack", "expected one FILE or '-'");
    const std::string& input = arguments.Operands()[0];
    if (arguments.Has("-o") && arguments.Value("-o").empty()) return ReportUsage("unpack", "empty folder name");
    PartSelection selection;
    for (const std::string& path : arguments.Values("--part")) {
        if (!IsPartPath(path)) return ReportUsage("unpack", "'" + path + "' is not a part path such as 1.2");
        selection.AddPath(path);
    }
    for (const std::string& pattern : arguments.Values("--type")) selection.AddTypePattern(pattern);
    selection.SetAttachmentsOnly(arguments.Has("--attachments"));

    // Without -o: a new folder named after the input file; for standard
    // input the name comes from the Subject once the header block is read.
    std::string folder = arguments.Value("-o");
    bool folderIsNew = folder.empty();
    if (folderIsNew && input != "-") {
        folder = SafeFileName(StemOf(BaseName(input)));
        if (folder.empty()) folder = kStandardInputFolder;
    }
    UnpackHandler handler(folder, folderIsNew, selection, !arguments.Has("--no-descend"));
    return ReadMessages(input, arguments.Has("--mbox") ? MailboxMode::kAlways : MailboxMode::kDetect, &handler);
}

}  // namespace qvmime::tool
