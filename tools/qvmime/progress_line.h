// A progress line on standard error while a long job runs, shown only when
// standard error is a terminal and the job is large. The line is cleared
// before anything else is written to either standard stream (output.h does
// that), so that it never mixes with paths and messages, and it is cleared
// for good when the job ends.
#ifndef QVMIME_TOOLS_QVMIME_PROGRESS_LINE_H
#define QVMIME_TOOLS_QVMIME_PROGRESS_LINE_H

#include <cstdint>
#include <string>

namespace qvmime::tool {

class ProgressLine {
public:
    // verb and subject make the line: "reading big.eml", "packing out.eml".
    // total is the expected number of bytes, or -1 when unknown.
    ProgressLine(std::string verb, std::string subject, int64_t total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The job has done this many bytes; redraws the line now and then.
    void Update(uint64_t done);

private:
    std::string verb_;
    std::string subject_;
    int64_t total_;
    bool enabled_;
    uint64_t nextUpdate_ = 0;
};

// Removes a shown progress line from the terminal; does nothing when none is
// shown. Called before every other write to standard output or error.
void ClearProgressLine();

}  // namespace qvmime::tool

#endif
