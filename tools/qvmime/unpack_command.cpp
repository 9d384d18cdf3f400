// qvmime unpack FILE|- [-o DIR]: every leaf decoded into a file of DIR.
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
#include "os_services.h"
#include "output.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kUnpackHelp[] =
    "Usage: qvmime unpack FILE|- [-o DIR]\n"
    "\n"
    "Decodes every part of the message that has a body into a file of DIR and\n"
    "prints the path of each file written. Without -o, DIR is a new folder in\n"
    "the current folder named after the message.\n"
    "\n"
    "A file is named after the part's file name (Content-Disposition filename\n"
    "or Content-Type name), else part-PATH with an extension for its content\n"
    "type. Names are made safe: folders are stripped, control and reserved\n"
    "characters replaced, device names prefixed with '_'; no file is ever\n"
    "written outside DIR and no file is overwritten (a clash gets ' (2)', ...).\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR   the folder for the files (created when missing)\n";

// How many numbered names are tried before a clash is given up as a failure.
constexpr unsigned kMaxClashNumber = 100000;
constexpr const char* kStandardInputFolder = "message";

// Writes each body straight into its final file.
class FolderTarget : public BodyTarget {
public:
    FolderTarget(std::string folder, bool folderIsNew) : folder_(std::move(folder)), folderIsNew_(folderIsNew) {}

    // The decoder whose message names a folder made for standard input.
    void SetDecoder(const MessageDecoder* decoder) { decoder_ = decoder; }

    uint32_t Open(DecodedPart& part) override {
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
            path = folder_ + kPathSeparator + (n == 1 ? name : NumberedFileName(name, n));
            code = file->Create(path, true);
            if (code != kCodeFileExists && code != kCodeAlreadyExists) break;
        }
        if (code != 0) return ReportFile("create", path, code);
        open_[part.path] = {std::move(file), path};
        return 0;
    }

    uint32_t Write(DecodedPart& part, const QVMIME_BYTE* data, size_t length) override {
        auto found = open_.find(part.path);
        if (found == open_.end()) return 0;
        uint32_t code = found->second.file->Write(data, length);
        return code == 0 ? 0 : ReportFile("write", found->second.path, code);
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
    // that fails early leaves nothing behind.
    uint32_t PrepareFolder() {
        if (folderReady_) return 0;
        if (!folderIsNew_) {
            uint32_t code = MakeFolders(folder_);
            if (code != 0) return ReportFile("create folder", folder_, code);
            folderReady_ = true;
            return 0;
        }
        std::string base = folder_;
        if (base.empty()) {
            std::optional<std::string> subject = FieldValue(decoder_->Message(), "Subject");
            if (subject) base = SafeFileName(DecodeHeaderText(*subject));
            if (base.empty()) base = kStandardInputFolder;
        }
        uint32_t code = 0;
        for (unsigned n = 1; n <= kMaxClashNumber; ++n) {
            folder_ = n == 1 ? base : base + " (" + std::to_string(n) + ")";
            code = MakeFolder(folder_);
            if (code != kCodeFileExists && code != kCodeAlreadyExists) break;
        }
        if (code != 0) return ReportFile("create folder", folder_, code);
        folderReady_ = true;
        return 0;
    }

    std::string folder_;
    bool folderIsNew_;
    bool folderReady_ = false;
    const MessageDecoder* decoder_ = nullptr;
    std::map<std::string, OpenFile> open_;
    std::map<std::string, unsigned> nextNumber_;
};

}  // namespace

int RunUnpack(const std::vector<std::string>& args) {
    Arguments arguments;
    int done = StartCommand("unpack", kUnpackHelp, args, {{"-o", "--output", true}}, &arguments);
    if (done >= 0) return done;
    if (arguments.Operands().size() != 1) return ReportUsage("unpack", "expected one FILE or '-'");
    const std::string& input = arguments.Operands()[0];
    if (arguments.Has("-o") && arguments.Value("-o").empty()) return ReportUsage("unpack", "empty folder name");

    // Without -o: a new folder named after the input file; for standard
    // input the name comes from the Subject once the header block is read.
    std::string folder = arguments.Value("-o");
    bool folderIsNew = folder.empty();
    if (folderIsNew && input != "-") {
        folder = SafeFileName(StemOf(BaseName(input)));
        if (folder.empty()) folder = kStandardInputFolder;
    }
    FolderTarget target(folder, folderIsNew);
    MessageDecoder decoder(&target);
    target.SetDecoder(&decoder);
    int result = decoder.Decode(input);
    if (result != kExitDone) return result;
    return decoder.CheckComplete();
}

}  // namespace qvmime::tool
