// Keeps exceptions from crossing the C interface. Every export runs its body
// through one of these helpers: an exception from inside (std::bad_alloc
// above all, since `new` may throw anywhere below the exports) becomes the
// export's failure result and, where the export reports one, a last-error
// value.
#pragma once

#include <cstdint>

#include "api/handle_check.h"
#include "api/last_error_keeper.h"
#include "platform/platform.h"
#include "qvmime/qvmime.h"

namespace qvmime::api {

// The codes an export reports when its inside throws: handle makers cannot
// make their handle, every other export ran out of memory.
constexpr uint32_t kNoMemoryForHandle = MIMELIB_E_NO_MEMORY;
constexpr uint32_t kOutOfMemory = QVMIME_ERROR_OUTOFMEMORY;

// Runs body() and returns its result. When it throws, sets the last-error
// value to code and returns failure.
template <typename Result, typename Body>
Result RunGuarded(Result failure, uint32_t code, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        platform::SetLastErrorValue(code);
        return failure;
    }
}

// For the exports that report nothing (the two releases) and the one that
// returns its code instead of setting the last-error value: an exception
// yields fallback and leaves the last-error value alone.
template <typename Result, typename Body>
Result RunGuardedQuietly(Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <typename Body>
void RunGuardedQuietly(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// The result conventions of the exports that return 1 or 0: failure sets
// the calling thread's last-error value, success leaves it alone.
inline int Fail(uint32_t code) {
    platform::SetLastErrorValue(code);
    return 0;
}
inline int ResultOf(uint32_t code) { return code == 0 ? 1 : Fail(code); }
// The same for the exports that make handles: failure returns null.
inline void* FailWithNull(uint32_t code) {
    platform::SetLastErrorValue(code);
    return nullptr;
}

// The frame of an export on one entity handle that returns 1 or 0: the
// handle is checked (an invalid one fails with 6), then body(entity) runs
// guarded as above.
// A success gives back the caller's last-error value, which system calls
// below may have changed on their way to success.
template <typename Body>
int RunEntityExport(void* handle, Body&& body) noexcept {
    const LastErrorKeeper keeper;
    const int result = RunGuarded(0, kOutOfMemory, [&] {
        MIMEEntity* entity = EntityFromHandle(handle);
        return entity == nullptr ? Fail(QVMIME_ERROR_INVALID_HANDLE) : body(*entity);
    });
    return result != 0 ? keeper.Succeed() : 0;
}

// The frame of an export that makes a handle: body() returns the handle or
// null (having set the last-error value); an exception gives null with
// MIMELIB_E_NO_MEMORY; a success keeps the caller's last-error value.
template <typename Body>
void* RunHandleMaker(Body&& body) noexcept {
    const LastErrorKeeper keeper;
    void* made = RunGuarded<void*>(nullptr, kNoMemoryForHandle, body);
    if (made != nullptr) keeper.Succeed();
    return made;
}

}  // namespace qvmime::api
