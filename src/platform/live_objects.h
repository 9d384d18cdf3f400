// The registry of live entities and streams behind the handle checks: a
// handle is valid only while the object it names is alive and of the kind
// asked for. Null, released and wrong-kind handles are rejected without
// being dereferenced. (On Windows the check runs after IsBadReadPtr.)
#pragma once

namespace qvmime::platform {

enum class LiveKind { kEntity = 1, kStream = 2 };

// Called by the constructors and destructors of entities and streams.
void RegisterLiveObject(const void* object, LiveKind kind);
void UnregisterLiveObject(const void* object);
// Whether object is registered as alive with that kind.
bool IsLiveObject(const void* object, LiveKind kind);

}  // namespace qvmime::platform
