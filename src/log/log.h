// The library's calls into the log library: module 15, a level and an event
// id from 101 to 162. When logging is off a call costs one comparison.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvmime::log {

constexpr uint32_t kModule = 15;

enum Level : uint32_t {
    kFailure = 1,
    kWarning = 2,
    kTrace = 3,
    kDetail = 4,
    kValues = 6,
};

// The level up to which events are recorded now (0: nothing).
uint32_t ActiveLevel();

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
