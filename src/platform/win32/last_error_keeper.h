// System calls may change the thread's last-error value even when they
// succeed (CreateFileW with CREATE_ALWAYS sets 0 or 183). The library's
// internal operations leave it alone on success, so every call in win32/
// puts back the value it found once the call has succeeded; a failing call
// keeps the code it set, for the caller to read.
#pragma once

#include <windows.h>

namespace qvmime::platform::win32 {

class LastErrorKeeper {
public:
    LastErrorKeeper() : saved_(GetLastError()) {}
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
    // Puts the value back; returns succeeded so that it can end a return.
    template <typename Result>
    Result Kept(Result result, bool succeeded) const {
        if (succeeded) SetLastError(saved_);
        return result;
    }
    void Restore() const { SetLastError(saved_); }

private:
    DWORD saved_;
};

}  // namespace qvmime::platform::win32
