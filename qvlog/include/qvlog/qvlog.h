// qvlog64: the product's log library. It records nothing unless QVLOG_LEVEL
// is set (1 failures ... 6 parameter values); QVLOG_FILE names a file to
// append to (default: standard error). One line per event:
//   2026-12-22T15:04:05.123 tid=4242 mod=15 lvl=3 evt=109
//   2026-12-22T15:04:05.124 tid=4242 mod=15 lvl=1 evt=111 num=0
//   2026-12-22T15:04:05.125 tid=4242 mod=15 lvl=3 evt=144 text="/tmp/in.eml"
#pragma once

#include <atomic>
#include <cstdint>

#ifdef _WIN32
#ifdef QVLOG_BUILDING
#define QVLOG_API __declspec(dllexport)
#else
#define QVLOG_API __declspec(dllimport)
#endif
using QVLogWideChar = wchar_t;
#else
#define QVLOG_API __attribute__((visibility("default")))
using QVLogWideChar = char16_t;
#endif

QVLOG_API void QVWriteLog(uint32_t module, uint32_t level, uint32_t event);
QVLOG_API void QVWriteLog(uint32_t module, uint32_t level, uint32_t event, uint32_t number);
QVLOG_API void QVWriteLog(uint32_t module, uint32_t level, uint32_t event, const char* text);
QVLOG_API void QVWriteLog(uint32_t module, uint32_t level, uint32_t event, const QVLogWideChar* text);

// The level up to which events are recorded now (0 when logging is off).
QVLOG_API uint32_t QVLogLevel();
// The cell that QVLogLevel reads, for callers that check the level on hot
// paths with one load instead of a call. It lives as long as the library.
QVLOG_API const std::atomic<uint32_t>& QVLogLevelCell();

// Test hook: every event goes to the handler as well (nullptr removes it),
// whatever QVLOG_LEVEL says (QVLogLevel() reports 6 while a handler is
// installed); texts arrive as UTF-8; kind 0 none, 1 number, 2 text.
struct QVLogEvent {
    uint32_t module, level, event;
    int kind;
    uint32_t number;
    const char* text;
};
using QVLogHandler = void (*)(void* context, const QVLogEvent& event);
QVLOG_API void QVLogSetHandler(QVLogHandler handler, void* context);
