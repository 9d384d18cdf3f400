// The library's calls into the log library: module 15, a level and an event
// id from 101 to 162. When logging is off a call costs one comparison.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "qvlog/qvlog.h"

namespace qvmime::log {

constexpr uint32_t kModule = 15;

enum Level : uint32_t {
    kFailure = 1,
    kWarning = 2,
    kTrace = 3,
    kDetail = 4,
    kValues = 6,
};

// The level up to which events are recorded now (0: nothing). One load of
// the log library's own level cell, so it follows QVLOG_LEVEL and an
// installed capture handler at once; before the library's static
// initialisation has run it reads 0.
namespace detail {
extern const std::atomic<uint32_t>* gLevelCell;
}
inline uint32_t ActiveLevel() { return detail::gLevelCell->load(std::memory_order_relaxed); }

void WriteEvent(uint32_t level, uint32_t event);
void WriteNumber(uint32_t level, uint32_t event, uint32_t number);
void WriteText(uint32_t level, uint32_t event, const char* text);
void WriteWideText(uint32_t level, uint32_t event, const WideChar* text);

// Shorthands that skip the call when the level is not recorded.
inline void Event(uint32_t level, uint32_t event) {
    if (level <= ActiveLevel()) WriteEvent(level, event);
}
inline void Number(uint32_t level, uint32_t event, uint32_t number) {
    if (level <= ActiveLevel()) WriteNumber(level, event, number);
}
inline void Text(uint32_t level, uint32_t event, const char* text) {
    if (level <= ActiveLevel()) WriteText(level, event, text);
}
inline void WideText(uint32_t level, uint32_t event, const WideChar* text) {
    if (level <= ActiveLevel()) WriteWideText(level, event, text);
}

}  // namespace qvmime::log
