#include "platform/live_objects.h"

#include <mutex>
#include <unordered_map>

namespace qvmime::platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, LiveKind> objects;
};

// Never destroyed: objects may unregister during static destruction.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

// Out of memory: the insertion throws std::bad_alloc out of the
// constructor that registers, which then fails as a whole.
void RegisterLiveObject(const void* object, LiveKind kind) {
    if (object == nullptr) return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    registry.objects[object] = kind;
}

void UnregisterLiveObject(const void* object) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    registry.objects.erase(object);
}

bool IsLiveObject(const void* object, LiveKind kind) {
    if (object == nullptr) return false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    const auto found = registry.objects.find(object);
    return found != registry.objects.end() && found->second == kind;
}

}  // namespace qvmime::platform
