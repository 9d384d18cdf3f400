// The log events of header parsing and writing: ids, levels and arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "header_test_support.h"
#include "headers/mime_headers.h"
#include "support/event_lines.h"

namespace qvmime {
namespace {

// The reference is bound to the recorder's own lines, so it is declared after the recorder, and
// clearing it empties the recorder itself.
class HeaderEvents : public ::testing::Test {
protected:
    testing::EventLines recorder;
    std::vector<std::string>& events = recorder.lines;
};

TEST_F(HeaderEvents, ParsingAndWritingReportTheirSteps) {
    MIMEHeaders headers;
    const std::string block = "Content-Type: text/plain; charset=x\r\nSubject: s\r\n\r\n";
    MIMEHeaders::Reading reading;
    headers.Parse(reading, reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()), 0);
    // Each line is id/level and then the argument. Subject has no parameters and reports only its
    // name here, while writing it below reports its value as well.
    EXPECT_EQ(events, (std::vector<std::string>{"123/4 Content-Type", "132/4 text/plain", "130/4 charset", "131/6 x",
                                                "133/3 1", "123/4 Subject", "134/3 2"}));
    // Drops the parsing events, so the next comparison sees only those of Write.
    events.clear();
    testing::StringStream out;
    EXPECT_EQ(headers.Write(&out), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"124/3 2", "125/4 Content-Type", "129/4 text/plain", "126/3 1",
                                                "127/4 charset", "128/6 x", "125/4 Subject", "129/4 s"}));
}

}  // namespace
}  // namespace qvmime
