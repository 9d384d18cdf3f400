// Records the library's log events while it lives, one line per event:
// "id/level", followed by " number" or " text" for an event that carries
// one. Only module 15 is recorded, and of it only the ids that keep accepts
// (all when it is null).
#pragma once

#include <qvlog/qvlog.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvmime::testing {

class EventLines {
public:
    explicit EventLines(bool (*keep)(uint32_t id) = nullptr) : keep_(keep) {
        QVLogSetHandler(&EventLines::Record, this);
    }
    ~EventLines() { QVLogSetHandler(nullptr, nullptr); }
    EventLines(const EventLines&) = delete;
    EventLines& operator=(const EventLines&) = delete;

    std::vector<std::string> lines;

private:
    static void Record(void* context, const QVLogEvent& event) {
        auto* self = static_cast<EventLines*>(context);
        if (event.module != 15 || (self->keep_ != nullptr && !self->keep_(event.event))) return;
        std::string line = std::to_string(event.event) + "/" + std::to_string(event.level);
        if (event.kind == 1) line += " " + std::to_string(event.number);
        if (event.kind == 2) line += " " + std::string(event.text);
        self->lines.push_back(line);
    }

    bool (*keep_)(uint32_t id);
};

}  // namespace qvmime::testing
