/*
 * Checks logging at both ends: what an installed handler receives and what reaches the log file. A
 * Capture object is the handler for as long as it lives and keeps a copy of each event; without
 * one, the level comes from the environment. The silence test skips when QVLOG_LEVEL is set and
 * the file test skips when it is not, so no single run covers both.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/wide_text.h"

namespace qvmime::log {
namespace {

// The text is copied into a string, so an event can be examined after the callback has returned.
struct Captured {
    uint32_t module, level, event;
    int kind;
    uint32_t number;
    std::string text;
};

// Registers its own address as the handler's context, which is why it cannot be copied: a copy's
// destructor would remove the handler while the first object still relied on it. The destructor
// sets no handler at all, so captures do not nest.
class Capture {
public:
    Capture() { QVLogSetHandler(&Capture::Handle, this); }
    ~Capture() { QVLogSetHandler(nullptr, nullptr); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::vector<Captured> events;

private:
    // A null text is stored as "(null)", because a std::string must not be built from a null
    // pointer.
    static void Handle(void* context, const QVLogEvent& e) {
        static_cast<Capture*>(context)->events.push_back(
            {e.module, e.level, e.event, e.kind, e.number, e.text != nullptr ? e.text : "(null)"});
    }
};

// An unset variable and one that is not a number both give 0.
uint32_t LevelFromEnvironment() {
    const char* level = std::getenv("QVLOG_LEVEL");
    return level == nullptr ? 0 : static_cast<uint32_t>(std::atoi(level));
}

TEST(Log, CaptureHandlerReceivesEveryKindWithModule15) {
    Capture capture;
    EXPECT_EQ(ActiveLevel(), 6u);
    EXPECT_EQ(QVLogLevel(), 6u);
    // Event, Number and Text take no module argument; the 15 expected below is supplied by the
    // logger.
    Event(kTrace, 109);
    Number(kFailure, 111, 6);
    Text(kTrace, 144, "C:\\in.eml");
    WideText(kValues, 128, QV_W("caf\u00E9"));
    ASSERT_EQ(capture.events.size(), 4u);
    const Captured& e = capture.events[0];
    EXPECT_EQ(e.module, 15u);
    EXPECT_EQ(e.level, 3u);
    EXPECT_EQ(e.event, 109u);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(capture.events[1].kind, 1);
    EXPECT_EQ(capture.events[1].number, 6u);
    EXPECT_EQ(capture.events[2].kind, 2);
    EXPECT_EQ(capture.events[2].text, "C:\\in.eml");
    EXPECT_EQ(capture.events[3].level, 6u);
    EXPECT_EQ(capture.events[3].text, "caf\xC3\xA9");  // 16-bit texts arrive as UTF-8
}

TEST(Log, LevelFollowsTheHandlerAtOnce) {
    const uint32_t configured = LevelFromEnvironment();
    EXPECT_EQ(ActiveLevel(), configured);
    {
        // The inner scope ends the capture, so the last check sees the level fall back from 6 to
        // the configured one.
        Capture capture;
        EXPECT_EQ(ActiveLevel(), 6u);
    }
    EXPECT_EQ(ActiveLevel(), configured);
}

TEST(Log, WithoutSettingsNothingIsWritten) {
    if (std::getenv("QVLOG_LEVEL") != nullptr) GTEST_SKIP() << "QVLOG_LEVEL is set";
    ::testing::internal::CaptureStderr();
    QVWriteLog(15, 1, 111, 5u);
    QVWriteLog(15, 3, 144, "text");
    Event(kFailure, 110);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Runs with QVLOG_LEVEL and QVLOG_FILE set (tests of their own in CTest, at
// levels 3 and 6): every event up to the level lands in the file, one line
// each, and nothing above it.
TEST(LogFile, LinesFollowTheDocumentedFormat) {
    const char* file = std::getenv("QVLOG_FILE");
    if (file == nullptr || std::getenv("QVLOG_LEVEL") == nullptr) GTEST_SKIP() << "needs QVLOG_LEVEL and QVLOG_FILE";
    const uint32_t level = LevelFromEnvironment();
    std::remove(file);
    struct Written {
        uint32_t level;
        void (*write)();
        std::string line;  // after the time stamp and thread id
    };
    const Written written[] = {
        {3, [] { QVWriteLog(15, 3, 109); }, "lvl=3 evt=109"},
        {1, [] { QVWriteLog(15, 1, 111, 0u); }, "lvl=1 evt=111 num=0"},
        {3, [] { QVWriteLog(15, 3, 144, "/tmp/in \"x\"\\\r\n\t\x7F\xC3\xA9"); },
         R"(lvl=3 evt=144 text="/tmp/in \"x\"\\\r\n\x09\x7F)" "\xC3\xA9\""},
        {3, [] { QVWriteLog(15, 3, 145, QV_W("w\u00E9")); }, "lvl=3 evt=145 text=\"w\xC3\xA9\""},
        {4, [] { QVWriteLog(15, 4, 123, "detail"); }, "lvl=4 evt=123 text=\"detail\""},
        {6, [] { QVWriteLog(15, 6, 128, 7u); }, "lvl=6 evt=128 num=7"},
        {2, [] { Event(kWarning, 137); }, "lvl=2 evt=137"},
    };
    // Every write runs, but only those up to the level are expected: all seven lines at level 6,
    // five at level 3, where events 123 and 128 drop out.
    std::vector<std::string> expected;
    for (const Written& w : written) {
        w.write();
        if (w.level <= level) expected.push_back(w.line);
    }

    // Binary mode keeps a stray carriage return visible, and an unescaped line break in a text
    // would raise the line count.
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), expected.size()) << "level " << level;
    // The time and thread id vary between runs, so only their shape is checked; the rest is
    // captured and compared exactly.
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3} tid=\d+ mod=15 (.*))");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, stamp)) << lines[i];
        EXPECT_EQ(match[1].str(), expected[i]);
    }
}

}  // namespace
}  // namespace qvmime::log
