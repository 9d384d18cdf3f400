// System calls set the thread's last-error value, and some do even when they
// succeed (CreateFileW with CREATE_ALWAYS sets 0 or 183). The platform
// services return their codes instead; only the exports set the value. So
// every service in win32/ holds one of these while it calls the system: it
// reads the code of a call that failed, and when the service returns it
// puts back the value it found, whatever the outcome.
#pragma once

#include <windows.h>

#include <cstdint>

namespace qvmime::platform::win32 {

class LastErrorKeeper {
public:
    LastErrorKeeper() : saved_(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(saved_); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

    // The code that the call which just failed set; fallback should it have
    // set none, so that a failure is never reported as 0.
    static uint32_t Failure(uint32_t fallback) {
        const DWORD code = GetLastError();
        return code != 0 ? static_cast<uint32_t>(code) : fallback;
    }

private:
    DWORD saved_;
};

}  // namespace qvmime::platform::win32
