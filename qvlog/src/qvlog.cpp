// The log library. The level comes from QVLOG_LEVEL once, when the library
// is loaded; a call below it costs one load and one comparison.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "qvcommon/utf16_to_utf8.h"
#include "qvlog/qvlog.h"

namespace {

constexpr uint32_t kHighestLevel = 6;

// Filled once by ReadSettings and held in a const object afterwards, so threads read it without a
// lock.
struct Settings {
    uint32_t fileLevel = 0;  // from QVLOG_LEVEL
    std::string fileName;    // from QVLOG_FILE; empty: standard error
};

// A level counts only when strtoul consumes the whole value: "3" gives 3, "9" is cut to 6, and
// "3x" stops at the x and leaves 0, which is off. An unset or empty variable also leaves 0.
Settings ReadSettings() {
    Settings settings;
    const char* level = std::getenv("QVLOG_LEVEL");
    if (level != nullptr && level[0] != '\0') {
        char* end = nullptr;
        const unsigned long value = std::strtoul(level, &end, 10);
        if (end != nullptr && *end == '\0') settings.fileLevel = value > kHighestLevel ? kHighestLevel : static_cast<uint32_t>(value);
    }
    const char* file = std::getenv("QVLOG_FILE");
    if (file != nullptr) settings.fileName = file;
    return settings;
}

// Must stay above gLevel: objects in one source file are initialized in the order of their
// definition, and gLevel starts from fileLevel.
const Settings gSettings = ReadSettings();
std::atomic<uint32_t> gLevel{gSettings.fileLevel};

// Guards gHandler and gHandlerContext as a pair, so that a handler is never called with the
// context of another.
std::mutex gHandlerMutex;
QVLogHandler gHandler = nullptr;
void* gHandlerContext = nullptr;

std::mutex gOutputMutex;
FILE* gOutput = nullptr;
// Set by the first attempt to open the output, whether or not it succeeds, so a file that cannot
// be opened is not tried again for each event.
bool gOutputOpened = false;

uint32_t CurrentThreadId() {
#ifdef _WIN32
    return static_cast<uint32_t>(GetCurrentThreadId());
#else
    return static_cast<uint32_t>(syscall(SYS_gettid));
#endif
}

// Appends local time, not UTC, cut down to milliseconds: 123456789 ns is written as .123.
void AppendTimestamp(std::string& line) {
    char stamp[96];
#ifdef _WIN32
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
#else
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, now.tv_nsec / 1000000L);
#endif
    line += stamp;
}

// Quotes a text: \" \\ \r \n, other control characters as \xNN.
void AppendQuoted(std::string& line, const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    line.push_back('"');
    for (const char* p = text; *p != '\0'; ++p) {
        // The unsigned type matters: with a signed char, the bytes of multi-byte UTF-8 characters
        // would be negative, pass the test for c < 0x20 and be escaped. As it is, they are copied
        // unchanged.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            line.push_back('\\');
            line.push_back(static_cast<char>(c));
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\n') {
            line += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            line += "\\x";
            // High digit first, always two digits: a tab (0x09) becomes \x09.
            line.push_back(kHex[c >> 4]);
            line.push_back(kHex[c & 0xF]);
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    line.push_back('"');
}

// The text must be non-null and end in a zero unit; the wide QVWriteLog handles null before it
// calls this.
std::string ToUtf8(const QVLogWideChar* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    std::string out;
    qvcommon::AppendUtf16AsUtf8(text, length, out);
    return out;
}

void WriteLine(const std::string& line) {
    // Held from the opening to the flush, so the file is opened once and lines from several
    // threads do not mix.
    std::lock_guard<std::mutex> hold(gOutputMutex);
    if (!gOutputOpened) {
        gOutputOpened = true;
        // Binary mode: lines end in LF on both builds.
        gOutput = gSettings.fileName.empty() ? stderr : std::fopen(gSettings.fileName.c_str(), "ab");
    }
    if (gOutput == nullptr) return;  // a file that cannot be opened records nothing
    std::fwrite(line.data(), 1, line.size(), gOutput);
    std::fflush(gOutput);
}

// kind 0 none, 1 number, 2 text (text is UTF-8, may be null).
void Record(uint32_t module, uint32_t level, uint32_t event, int kind, uint32_t number, const char* text) {
    {
        // The handler runs with this mutex held. Once QVLogSetHandler returns, the previous
        // handler is therefore no longer running, but a handler must not itself log a recorded
        // event or call QVLogSetHandler, since the mutex is not recursive.
        std::lock_guard<std::mutex> hold(gHandlerMutex);
        if (gHandler != nullptr) gHandler(gHandlerContext, QVLogEvent{module, level, event, kind, number, text});
    }
    // Checked again because an installed handler raises gLevel to 6: with QVLOG_LEVEL at 3, a
    // level 5 event then reaches the handler but not the file. Level 0 passes Recorded at every
    // setting and is stopped here.
    if (level == 0 || level > gSettings.fileLevel) return;
    std::string line;
    line.reserve(96);
    AppendTimestamp(line);
    line += " tid=" + std::to_string(CurrentThreadId()) + " mod=" + std::to_string(module) +
            " lvl=" + std::to_string(level) + " evt=" + std::to_string(event);
    if (kind == 1) {
        line += " num=" + std::to_string(number);
    } else if (kind == 2) {
        line += " text=";
        if (text == nullptr) {
            line += "null";
        } else {
            AppendQuoted(line, text);
        }
    }
    line.push_back('\n');
    WriteLine(line);
}

// Relaxed order is enough, as the level publishes no other data; the handler itself is read under
// its mutex.
bool Recorded(uint32_t level) { return level <= gLevel.load(std::memory_order_relaxed); }

}  // namespace

QVLOG_API void QVWriteLog(uint32_t module, uint32_t level, uint32_t event) {
    if (Recorded(level)) Record(module, level, event, 0, 0, nullptr);
}

QVLOG_API void QVWriteLog(uint32_t module, uint32_t level, uint32_t event, uint32_t number) {
    if (Recorded(level)) Record(module, level, event, 1, number, nullptr);
}

QVLOG_API void QVWriteLog(uint32_t module, uint32_t level, uint32_t event, const char* text) {
    if (Recorded(level)) Record(module, level, event, 2, 0, text);
}

QVLOG_API void QVWriteLog(uint32_t module, uint32_t level, uint32_t event, const QVLogWideChar* text) {
    if (!Recorded(level)) return;
    // Null is passed on as null, so the line shows text=null without quotes, distinct from text=""
    // for an empty text.
    if (text == nullptr) {
        Record(module, level, event, 2, 0, nullptr);
        return;
    }
    // Converted only after the level check, so a call that is not recorded pays nothing for it.
    // The string must outlive Record, which borrows its characters.
    const std::string utf8 = ToUtf8(text);
    Record(module, level, event, 2, 0, utf8.c_str());
}

QVLOG_API uint32_t QVLogLevel() { return gLevel.load(std::memory_order_relaxed); }

QVLOG_API const std::atomic<uint32_t>& QVLogLevelCell() { return gLevel; }

QVLOG_API void QVLogSetHandler(QVLogHandler handler, void* context) {
    std::lock_guard<std::mutex> hold(gHandlerMutex);
    gHandler = handler;
    gHandlerContext = context;
    // Stored while the mutex is held, so that two concurrent calls cannot leave the level of one
    // with the handler of the other. Removing the handler returns to the level from QVLOG_LEVEL.
    gLevel.store(handler != nullptr ? kHighestLevel : gSettings.fileLevel, std::memory_order_relaxed);
}
