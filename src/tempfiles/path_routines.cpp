#include "tempfiles/path_routines.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"
#include "platform/platform.h"

namespace qvmime {

namespace {

using WideView = std::basic_string_view<WideChar>;
using WideText = std::basic_string<WideChar>;

constexpr WideChar kSeparator = platform::kPathSeparator;
constexpr uint32_t kMaxComponent = 255;
constexpr uint32_t kMaxPath = 260;
constexpr WideChar kDot = '.';

bool IsDotEntry(const WideChar* name) {
    return name[0] == kDot && (name[1] == 0 || (name[1] == kDot && name[2] == 0));
}

// The components of a path, after the separators that come before the
// first one (platform::SeparatorsBeforeFirstComponent). One separator at the
// very end ends no component.
std::vector<WideView> Components(const WideChar* path) {
    std::vector<WideView> parts;
    if (path == nullptr || path[0] == 0) return parts;
    WideView rest(path);
    rest.remove_prefix(platform::SeparatorsBeforeFirstComponent(path));
    for (;;) {
        const size_t cut = rest.find(kSeparator);
        if (cut == WideView::npos) {
            parts.push_back(rest);
            break;
        }
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
        if (rest.empty()) break;  // one separator at the end
    }
    return parts;
}

}  // namespace

bool DirectoryExists(const WideChar* path) {
    if (path == nullptr || path[0] == 0) return false;
    WideText copy(path);
    // One trailing separator goes, unless it ends a root ("C:\", "/") or
    // follows another.
    if (copy.size() > 1 && copy.back() == kSeparator && copy[copy.size() - 2] != kSeparator &&
        !platform::SeparatorEndsDriveRoot(copy.c_str(), copy.size())) {
        copy.pop_back();
    }
    const uint32_t attributes = platform::GetPathAttributes(copy.c_str());
    return attributes != platform::kInvalidAttributes && (attributes & platform::kAttributeDirectory) != 0 &&
           (attributes & platform::kAttributeOffline) == 0;
}

uint32_t CountPathComponents(const WideChar* path) { return static_cast<uint32_t>(Components(path).size()); }

WideHeapString GetPathComponent(const WideChar* path, uint32_t index) {
    const std::vector<WideView> parts = Components(path);
    WideHeapString result;
    if (index >= parts.size()) {
        result.Assign(WideText().c_str());
        return result;
    }
    WideText component(parts[index].substr(0, kMaxComponent));
    result.Assign(component.c_str());
    return result;
}

// Null when the prefix would be longer than a path can be.
WideHeapString BuildPathPrefix(const WideChar* path, uint32_t lastIndex) {
    const std::vector<WideView> parts = Components(path);
    WideText prefix;
    if (platform::IsUncPath(path)) prefix.append(2, kSeparator);
    for (size_t i = 0; i < parts.size() && i <= lastIndex; ++i) {
        prefix.append(parts[i].substr(0, kMaxComponent));
        prefix.push_back(kSeparator);
    }
    WideHeapString result;
    if (prefix.size() <= kMaxPath) result.Assign(prefix.c_str());
    return result;
}

bool CreateDirectoryPath(const WideChar* path) {
    if (path == nullptr || DirectoryExists(path)) return true;
    const uint32_t n = CountPathComponents(path);
    const bool unc = platform::IsUncPath(path);
    if (unc && n < 3) return false;
    if (WideLength(path) > kMaxPath) return false;
    const WideHeapString root = BuildPathPrefix(path, unc ? 1 : 0);
    if (!DirectoryExists(root.text())) return false;
    bool result = true;
    for (uint32_t i = unc ? 2 : 1; result && i < n; ++i) {
        const WideHeapString prefix = BuildPathPrefix(path, i);
        if (prefix.IsEmpty()) return false;
        if (!DirectoryExists(prefix.text())) result = platform::NewFolder(prefix.text()) == 0;
    }
    return result;
}

TreeEntry ClassifyTreeEntry(const WideChar* name, uint32_t attributes) {
    const bool folder = (attributes & platform::kAttributeDirectory) != 0;
    if (folder && IsDotEntry(name)) return TreeEntry::kSkip;
    if ((attributes & platform::kAttributeReparsePoint) != 0) return folder ? TreeEntry::kFolderLink : TreeEntry::kFileLink;
    return folder ? TreeEntry::kFolder : TreeEntry::kFile;
}

// Links (symbolic links, junctions) are removed themselves and never
// entered, so a link to a folder elsewhere leaves that folder and its files
// alone.
bool DeleteFolderTree(const WideChar* givenPath) {
    if (givenPath == nullptr || givenPath[0] == 0) return false;
    // Without trailing separators: "link/" would name the folder behind a
    // link, and the link must be seen as one.
    WideText trimmed(givenPath);
    while (trimmed.size() > 1 && trimmed.back() == kSeparator &&
           !platform::SeparatorEndsDriveRoot(trimmed.c_str(), trimmed.size())) {
        trimmed.pop_back();
    }
    const WideChar* path = trimmed.c_str();
    const uint32_t own = platform::GetPathAttributes(path);
    if (own != platform::kInvalidAttributes && (own & platform::kAttributeReparsePoint) != 0) {
        return ((own & platform::kAttributeDirectory) != 0 ? platform::RemoveFolder(path) : platform::RemoveFile(path)) == 0;
    }
    platform::FolderListing listing;
    if (listing.Open(path) == 0) {
        WideChar name[platform::kPathBufferUnits];
        uint32_t attributes = 0;
        // A listing that fails part way leaves entries behind; the folder's own
        // removal then fails and says so.
        while (listing.Next(name, platform::kPathBufferUnits, &attributes) == 0) {
            const TreeEntry kind = ClassifyTreeEntry(name, attributes);
            if (kind == TreeEntry::kSkip) continue;
            WideHeapString child(path);
            child.AppendPath(name);
            if (child.IsEmpty()) continue;
            switch (kind) {
            case TreeEntry::kFolderLink:
                static_cast<void>(platform::RemoveFolder(child.text()));
                break;
            case TreeEntry::kFileLink:
                static_cast<void>(platform::RemoveFile(child.text()));
                break;
            case TreeEntry::kFolder:
                DeleteFolderTree(child.text());
                break;
            case TreeEntry::kFile:
                // What cannot be removed shows in the folder's own removal.
                static_cast<void>(platform::ClearReadOnly(child.text()));
                static_cast<void>(platform::RemoveFile(child.text()));
                break;
            case TreeEntry::kSkip:
                break;
            }
        }
    }
    return platform::RemoveFolder(path) == 0;
}

bool IsDeletableFolderPath(const WideHeapString& path) { return platform::IsDeletableFolderPath(path.GetLength()); }

}  // namespace qvmime
