// What the tool's operating-system services share on every build; the calls
// into the system itself are in platform/posix and platform/win32.
#include "os_services.h"

#include "platform/local_clock.h"
#include "progress_line.h"

#include <cstdio>
#include <ctime>

namespace qvmime::tool {
namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Works out the zone from the magnitude, with the sign kept apart, because dividing a negative
// offset would put a minus in both halves. An offset of -210 gives '-', 210 / 60 = 3 and 210 % 60
// = 30, so "-0330".
std::string FormatMessageDate(const std::tm& local, long offsetMinutes) {
    char sign = offsetMinutes < 0 ? '-' : '+';
    long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld",
                  kDayNames[local.tm_wday % 7], local.tm_mday, kMonthNames[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  magnitude / 60, magnitude % 60);
    return text;
}

}  // namespace

std::string LocalMessageDate() {
    std::tm local{};
    long offsetMinutes = 0;
    ReadLocalClock(&local, &offsetMinutes);
    return FormatMessageDate(local, offsetMinutes);
}

uint32_t OutputFile::Write(const void* data, size_t length) {
    // Gathered bytes go out before new ones that would not fit beside them, which keeps the order:
    // with 60000 pending and 10000 more, the 60000 are written and the 10000 gathered. A piece of
    // a whole buffer or more then finds pending_ empty and is written directly.
    if (pending_.size() + length > kOutputBufferSize) {
        uint32_t code = Flush();
        if (code != 0) return code;
    }
    if (length >= kOutputBufferSize) return WriteThrough(data, length);
    const char* bytes = static_cast<const char*>(data);
    pending_.insert(pending_.end(), bytes, bytes + length);
    return 0;
}

uint32_t OutputFile::Flush() {
    if (pending_.empty()) return 0;
    uint32_t code = WriteThrough(pending_.data(), pending_.size());
    // Cleared after a failure too, so a later Flush does not write the same bytes again.
    pending_.clear();
    return code;
}

bool WriteStandardOutput(const void* data, size_t length) {
    ClearProgressLine();
    return std::fwrite(data, 1, length, stdout) == length;
}

void WriteStandardError(const std::string& text) {
    ClearProgressLine();
    WriteStandardErrorRaw(text);
}

void WriteStandardErrorRaw(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The stream's error flag stays set after a failed write, so this also reports an earlier failure
// whose result was ignored, as PrintText does.
bool FlushStandardOutput() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

uint32_t MakeFolders(const std::string& path) {
    if (path.empty() || IsFolder(path)) return 0;
    size_t cut = path.find_last_of("/\\");
    // The cut > 0 test ends the recursion at a leading slash: "/a" has no parent to make.
    if (cut != std::string::npos && cut > 0) {
        std::string parent = path.substr(0, cut);
        // A drive root ("C:") needs no creating.
        if (!IsDrive(parent)) {
            uint32_t code = MakeFolders(parent);
            if (code != 0) return code;
        }
    }
    uint32_t code = MakeFolder(path);
    // The entry may have appeared since the first check; that is fine for a folder, while a file
    // of that name keeps its code.
    if ((code == kCodeFileExists || code == kCodeAlreadyExists) && IsFolder(path)) return 0;
    return code;
}

}  // namespace qvmime::tool
