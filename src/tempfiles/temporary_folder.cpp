#include "tempfiles/temporary_folder.h"

#include <new>
#include <vector>

#include "platform/platform.h"
#include "tempfiles/path_routines.h"

namespace qvmime {

namespace {

constexpr WideChar kNamePrefix[] = {'q', 'v', 0};
constexpr WideChar kDot = '.';
// Names tried before giving up when folders of those names exist already.
constexpr int kFolderAttempts = 64;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorAlreadyExists = 183;

// The path without its extension (".TMP"), in place.
void DropExtension(WideChar* path) {
    WideChar* dot = nullptr;
    for (WideChar* p = path; *p != 0; ++p) {
        if (*p == kDot) dot = p;
        if (*p == platform::kPathSeparator) dot = nullptr;
    }
    if (dot != nullptr) *dot = 0;
}

}  // namespace

TemporaryFolder::TemporaryFolder() : pending_(true) {}

TemporaryFolder::TemporaryFolder(const WideChar* path, bool owned) : owned_(owned), path_(path) {}

TemporaryFolder::TemporaryFolder(Share, const TemporaryFolder& source) : owned_(false) {
    if (source.pending_) {
        // The entities of one tree are used by one thread at a time, and the
        // source is a member of a live entity: it may be changed here.
        auto& owner = const_cast<TemporaryFolder&>(source);
        if (owner.sharers_ == nullptr) owner.sharers_ = std::make_shared<Link>(Link{&owner});
        origin_ = owner.sharers_;
    } else if (source.origin_ != nullptr) {
        origin_ = source.origin_;
    } else {
        path_.Assign(source.path_);
    }
}

void TemporaryFolder::Resolve() {
    if (pending_) {
        pending_ = false;
        GenerateFolderPath();
        CreateDirectoryPath(path_.text());
    } else if (origin_ != nullptr) {
        const std::shared_ptr<Link> origin = std::move(origin_);
        origin_.reset();
        if (origin->owner != nullptr) path_.Assign(origin->owner->path());
    }
}

const WideHeapString& TemporaryFolder::path() const {
    // Made on first need; see the constructor.
    const_cast<TemporaryFolder*>(this)->Resolve();
    return path_;
}

TemporaryFolder::~TemporaryFolder() {
    if (sharers_ != nullptr) sharers_->owner = nullptr;
    // Out of memory while deleting (the Linux paths are converted in
    // std::strings) must not leave a destructor: the folder then stays.
    try {
        if (owned_ && IsDeletableFolderPath(path_)) DeleteFolderTree(path_.text());
    } catch (const std::bad_alloc&) {
    }
    path_.Release();
}

bool TemporaryFolder::SetFolder(const WideChar* path, bool owned) {
    if (owned_ && IsDeletableFolderPath(path_)) DeleteFolderTree(path_.text());
    pending_ = false;
    origin_.reset();
    owned_ = owned;
    if (path != nullptr) {
        path_.Assign(path);
    } else if (!GenerateFolderPath()) {
        return false;  // no folder: CreateDirectoryPath would call a null path a success
    }
    return CreateDirectoryPath(path_.text());
}

bool TemporaryFolder::GetPath(WideHeapString& out) const {
    out.Assign(path());
    return true;
}

bool TemporaryFolder::NewTempFileName(WideHeapString& out) {
    Resolve();
    if (path_.IsEmpty() || !out.ReservePathBuffer()) return false;
    return platform::MakeTempFileName(path_.text(), kNamePrefix, out.mutable_text());
}

// The folder is named after a unique temporary file ("qv" + hex + ".TMP")
// without its extension and is created here, exclusively. The file is kept
// until the folder exists, so its number stays taken meanwhile; when a
// folder of that name exists already, the file is kept longer and the next
// number tried, so that two live folders never share a name.
bool TemporaryFolder::GenerateFolderPath() {
    path_.Release();
    WideHeapString tempDir;
    if (!tempDir.ReservePathBuffer() || platform::GetTempDirectory(tempDir.mutable_text()) == 0) return false;
    CreateDirectoryPath(tempDir.text());

    std::vector<WideHeapString> heldFiles;
    heldFiles.reserve(kFolderAttempts);  // may throw, but before any file is made
    bool made = false;
    for (int attempt = 0; attempt < kFolderAttempts && !made; ++attempt) {
        WideHeapString file;
        if (!file.ReservePathBuffer() || !platform::MakeTempFileName(tempDir.text(), kNamePrefix, file.mutable_text())) {
            break;
        }
        WideHeapString folder(file.text());
        DropExtension(folder.mutable_text());
        heldFiles.push_back(file);
        if (folder.IsEmpty()) break;
        if (platform::MakeFolder(folder.text())) {
            path_.Assign(folder);
            made = !path_.IsEmpty();
            break;
        }
        const uint32_t error = platform::GetLastErrorValue();
        if (error != kErrorAlreadyExists && error != kErrorFileExists) break;
    }
    for (const WideHeapString& file : heldFiles) platform::RemoveFile(file.text());
    return made;
}

}  // namespace qvmime
