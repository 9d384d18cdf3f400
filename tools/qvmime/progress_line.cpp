/*
 * Redraws a single terminal line in place by starting each write with a carriage return. Update
 * drops calls that come less than a mebibyte after the last one it accepted, then builds the text
 * and pads it over what is still visible. The width on screen is shared by all ProgressLine
 * objects, so ClearProgressLine can blank the line without knowing which of them drew it; the
 * destructor ends the line the same way.
 */
#include "progress_line.h"

#include <cstdio>

#include "os_services.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

// Jobs larger than this show a progress line.
constexpr uint64_t kProgressThreshold = 16ull * 1024 * 1024;
constexpr uint64_t kProgressStep = 1024 * 1024;
constexpr uint64_t kMebibyte = 1024 * 1024;

// The width of the line on the terminal now, 0 when none is shown.
size_t shownWidth = 0;

}  // namespace

void ClearProgressLine() {
    if (shownWidth == 0) return;
    std::string blank = std::string("\r").append(shownWidth, ' ').append("\r");
    shownWidth = 0;
    WriteStandardErrorRaw(blank);
}

ProgressLine::ProgressLine(std::string verb, std::string subject, int64_t total)
    : verb_(std::move(verb)), subject_(std::move(subject)), total_(total), enabled_(StandardErrorIsTerminal()) {}

ProgressLine::~ProgressLine() { ClearProgressLine(); }

void ProgressLine::Update(uint64_t done) {
    if (!enabled_ || done < nextUpdate_) return;
    nextUpdate_ = done + kProgressStep;
    // A known total decides at once, so a 20 MiB job shows from its first update; with an unknown
    // total the line waits until more than 16 MiB are done.
    bool large = total_ >= 0 ? static_cast<uint64_t>(total_) > kProgressThreshold : done > kProgressThreshold;
    if (!large) return;
    char numbers[96];
    if (total_ > 0) {
        uint64_t total = static_cast<uint64_t>(total_);
        if (done > total) done = total;
        std::snprintf(numbers, sizeof numbers, "%3u%% (%llu of %llu MiB)",
                      static_cast<unsigned>(done * 100 / total), static_cast<unsigned long long>(done / kMebibyte),
                      static_cast<unsigned long long>(total / kMebibyte));
    } else {
        std::snprintf(numbers, sizeof numbers, "%llu MiB", static_cast<unsigned long long>(done / kMebibyte));
    }
    std::string text = "qvmime: " + verb_ + " " + Printable(subject_) + ": " + numbers;
    // What other streams hold goes out before the line is drawn over it.
    FlushStandardOutput();
    size_t width = DisplayWidth(text);
    std::string line = "\r" + text;
    if (width < shownWidth) line.append(shownWidth - width, ' ');
    WriteStandardErrorRaw(line);
    // Only grows here: after a shorter text the padding still fills the wider span, and clearing
    // has to cover all of it.
    if (width > shownWidth) shownWidth = width;
}

}  // namespace qvmime::tool
