// Successful exports leave the caller's last-error value as it was. The
// system calls below them (COM, the registry, code-page conversion) may
// change it even when they succeed, so an export that makes such calls
// notes the value on entry and gives it back when it succeeds.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvmime::api {

class LastErrorKeeper {
public:
    LastErrorKeeper() : saved_(platform::GetLastErrorValue()) {}
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

    // The export's success result, with the value noted on entry restored.
    int Succeed() const {
        platform::SetLastErrorValue(saved_);
        return 1;
    }

private:
    uint32_t saved_;
};

}  // namespace qvmime::api
