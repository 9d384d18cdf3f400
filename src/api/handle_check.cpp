/*
 * Turns the raw handles that callers pass into typed pointers, or into null when they do not hold
 * up. Both kinds go through one shared check, which is given the size, registry kind and event
 * number that belong to the type, and the cast happens only after it passes.
 */
#include "api/handle_check.h"

#include <cstdint>

#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "log/log.h"
#include "platform/live_objects.h"
#include "platform/platform.h"

namespace qvmime::api {
namespace {

constexpr uint32_t kEntityHandleRejected = 111;
constexpr uint32_t kStreamHandleRejected = 112;

bool Validate(const void* handle, size_t objectSize, platform::LiveKind kind, uint32_t event) {
    // The order matters: the cheap null test comes first, and the registry is asked only about
    // memory found readable.
    if (handle != nullptr && platform::IsReadable(handle, objectSize) &&
        platform::IsLiveObject(handle, kind)) {
        return true;
    }
    // The cast keeps the low half of a 64-bit handle: 0x00007F1234567890 is logged as 0x34567890.
    log::Number(log::kFailure, event, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
    return false;
}

}  // namespace

bool ValidateEntityHandle(const void* handle) {
    return Validate(handle, sizeof(MIMEEntity), platform::LiveKind::kEntity, kEntityHandleRejected);
}

bool ValidateStreamHandle(const void* handle) {
    return Validate(handle, sizeof(MIMEStream), platform::LiveKind::kStream, kStreamHandleRejected);
}

MIMEEntity* EntityFromHandle(void* handle) {
    return ValidateEntityHandle(handle) ? static_cast<MIMEEntity*>(handle) : nullptr;
}

MIMEStream* StreamFromHandle(void* handle) {
    return ValidateStreamHandle(handle) ? static_cast<MIMEStream*>(handle) : nullptr;
}

}  // namespace qvmime::api
