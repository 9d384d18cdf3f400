#include "log/log.h"

namespace qvmime::log {

namespace detail {
namespace {
// Read until the log library's cell is known: logging off.
const std::atomic<uint32_t> kOffCell{0};
}  // namespace
const std::atomic<uint32_t>* gLevelCell = &kOffCell;
namespace {
// The log library is loaded (and initialised) before this library, so its
// cell is there when this runs.
const bool kCellBound = (gLevelCell = &QVLogLevelCell(), true);
}  // namespace
}  // namespace detail

void WriteEvent(uint32_t level, uint32_t event) { QVWriteLog(kModule, level, event); }

void WriteNumber(uint32_t level, uint32_t event, uint32_t number) { QVWriteLog(kModule, level, event, number); }

void WriteText(uint32_t level, uint32_t event, const char* text) { QVWriteLog(kModule, level, event, text); }

void WriteWideText(uint32_t level, uint32_t event, const WideChar* text) {
    QVWriteLog(kModule, level, event, static_cast<const QVLogWideChar*>(text));
}

}  // namespace qvmime::log
