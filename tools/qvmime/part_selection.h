// Which parts a command works on: chosen by path (--part), only the
// attachments (--attachments), or by media type (--type with "*" and "?").
#ifndef QVMIME_TOOLS_QVMIME_PART_SELECTION_H
#define QVMIME_TOOLS_QVMIME_PART_SELECTION_H

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "message_decoder.h"

namespace qvmime::tool {

// Whether a media type matches a pattern such as "image/*" or "text/?ml",
// without regard to ASCII case.
bool MatchesTypePattern(std::string_view type, std::string_view pattern);

// Whether a part is an attachment: it has a file name, or a disposition
// "attachment", or it is an attached message kept whole.
bool IsAttachment(const DecodedPart& part);

// Whether a path is well formed: "1", "1.2", "1.2.10" (numbers from 1).
bool IsPartPath(std::string_view path);

class PartSelection {
public:
    // Paths: a leaf is chosen by its own path, or by the path of a multipart
    // entity above it; an attached message by its own path is chosen whole.
    void AddPath(const std::string& path) { paths_.insert(path); }
    void AddTypePattern(const std::string& pattern) { typePatterns_.push_back(pattern); }
    void SetAttachmentsOnly(bool only) { attachmentsOnly_ = only; }

    // Whether the leaf is chosen. Called for every leaf in document order,
    // attached messages included (before their own parts).
    bool Chooses(const DecodedPart& part);

    // The paths given that named no part (after every leaf was seen).
    std::vector<std::string> UnmatchedPaths() const;

private:
    enum class PathChoice { kNot, kItself, kByAncestor };
    PathChoice ChosenByPath(const DecodedPart& part);

    std::set<std::string> paths_;
    std::set<std::string> matched_;
    std::set<std::string> descended_;  // paths of attached messages whose parts follow
    std::vector<std::string> typePatterns_;
    bool attachmentsOnly_ = false;
};

}  // namespace qvmime::tool

#endif
