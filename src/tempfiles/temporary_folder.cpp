#include "tempfiles/temporary_folder.h"

#include <new>

#include "base/result_codes.h"
#include "platform/platform.h"
#include "tempfiles/path_routines.h"
#include "tempfiles/unique_names.h"

namespace qvmime {

namespace {
constexpr int kDeleteAttempts = 2;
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
    if (owned_ && IsDeletableFolderPath(path_)) DeleteOwnedTree();
    path_.Release();
}

// Running out of memory while deleting (paths and listings are made on the
// way) must not leave a destructor, nor leave the folder with its bodies
// behind when memory was short for a moment: a deletion that failed is
// tried once more.
void TemporaryFolder::DeleteOwnedTree() noexcept {
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        try {
            if (DeleteFolderTree(path_.text())) return;
        } catch (const std::bad_alloc&) {
        }
        if (platform::GetPathAttributes(path_.text()) == platform::kInvalidAttributes) return;
    }
}

bool TemporaryFolder::SetFolder(const WideChar* path, bool owned) {
    if (owned_ && IsDeletableFolderPath(path_)) DeleteOwnedTree();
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

uint32_t TemporaryFolder::NewTempFile(WideHeapString& out, platform::FileHandle* file) {
    Resolve();
    if (path_.IsEmpty()) return codes::kPathNotFound;
    return unique_names::CreateUniqueFile(path_.text(), out, file);
}

uint32_t TemporaryFolder::NewScratchFile(platform::FileHandle* file) {
    Resolve();
    if (path_.IsEmpty()) return codes::kPathNotFound;
    WideHeapString name;
    return unique_names::CreateUniqueScratchFile(path_.text(), name, file);
}

// The folder ("qv" + hex) is created exclusively under the temporary
// directory: a name taken by a file or folder is passed over, so that two
// live folders never share a name and nothing is reserved on the way.
bool TemporaryFolder::GenerateFolderPath() {
    path_.Release();
    WideHeapString tempDir;
    if (!tempDir.ReservePathBuffer() || platform::GetTempDirectory(tempDir.mutable_text()) == 0) return false;
    CreateDirectoryPath(tempDir.text());
    return unique_names::CreateUniqueFolder(tempDir.text(), path_) == 0;
}

}  // namespace qvmime
