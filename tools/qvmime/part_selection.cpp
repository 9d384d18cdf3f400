/*
 * Decides leaf by leaf which parts of a decoded message a command takes. Chooses combines the path
 * choice, the attachment test and the type patterns, and a part has to pass each filter that is
 * set. Paths met and attached messages already unpacked are remembered between calls, so a message
 * has to be offered before its own parts, and UnmatchedPaths gives its answer once the last leaf
 * was offered.
 */
#include "part_selection.h"

#include "entity_fields.h"
#include "header_words.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool MatchesTypePattern(std::string_view type, std::string_view pattern) {
    // Iterative glob with one point to come back to after the last "*".
    size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < type.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(type[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            // The last "*" takes one more character and the rest of the pattern is tried again:
            // "a*bc" on "abbc" fails at the second "b", moves starT from 1 to 2 and then matches
            // to the end.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool IsAttachment(const DecodedPart& part) {
    // An attached message kept whole is never the text of the message.
    if (!part.descended && (part.type == "message/rfc822" || part.type == "message/global")) return true;
    QVMIME_HANDLE entity = part.entity;
    if (!NameOfPart(entity).empty()) return true;
    std::optional<std::string> disposition = FieldValue(entity, "Content-Disposition");
    return disposition && EqualsIgnoringCase(TrimSpace(*disposition), "attachment");
}

bool IsPartPath(std::string_view path) {
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        std::string_view number = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // An empty number refuses "", "1." and "1..2"; nine digits at most keep a number below
        // 1000000000.
        if (number.empty() || number[0] == '0' || number.size() > 9) return false;
        for (char c : number) {
            if (c < '0' || c > '9') return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

PartSelection::PathChoice PartSelection::ChosenByPath(const DecodedPart& part) {
    if (paths_.count(part.path) != 0) {
        matched_.insert(part.path);
        return PathChoice::kItself;
    }
    // The nearest chosen ancestor chooses the part, unless it is an attached
    // message, which its path chooses whole.
    for (size_t dot = part.path.rfind('.'); dot != std::string::npos && dot > 0;
         dot = part.path.rfind('.', dot - 1)) {
        std::string ancestor = part.path.substr(0, dot);
        if (paths_.count(ancestor) != 0) {
            matched_.insert(ancestor);
            return descended_.count(ancestor) != 0 ? PathChoice::kNot : PathChoice::kByAncestor;
        }
    }
    return PathChoice::kNot;
}

bool PartSelection::Chooses(const DecodedPart& part) {
    // Without paths a part counts as chosen by an ancestor, not by itself, so an unpacked message
    // is left out and its parts are taken.
    PathChoice choice = paths_.empty() ? PathChoice::kByAncestor : ChosenByPath(part);
    // Noted before the first return, because the parts that follow look it up even when the
    // message itself is not chosen.
    if (part.descended) descended_.insert(part.path);
    if (choice == PathChoice::kNot) return false;
    // An attached message whose parts are unpacked is no file of its own,
    // unless its own path asked for it.
    if (part.descended && choice != PathChoice::kItself) return false;
    if (attachmentsOnly_ && !IsAttachment(part)) return false;
    if (!typePatterns_.empty()) {
        bool any = false;
        for (const std::string& pattern : typePatterns_) any = any || MatchesTypePattern(part.type, pattern);
        if (!any) return false;
    }
    return true;
}

std::vector<std::string> PartSelection::UnmatchedPaths() const {
    std::vector<std::string> unmatched;
    for (const std::string& path : paths_) {
        // A path counts as matched even if a filter turned its part down. The set keeps text
        // order, so "10" comes before "2".
        if (matched_.count(path) == 0) unmatched.push_back(path);
    }
    return unmatched;
}

}  // namespace qvmime::tool
