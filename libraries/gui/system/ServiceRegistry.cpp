/*
 * Keeps a locked map from handles to state callbacks. Registering adds an entry, reports look it
 * up, and unregistering removes it.
 */
#include "gui/system/ServiceRegistry.h"

#include <map>
#include <mutex>
#include <utility>

namespace qov::system {

namespace {
struct Registry {
    std::mutex mutex;
    std::int64_t next = 1;
    std::map<std::int64_t, std::function<void(bool)>> services;
};

Registry& registry() {
    static Registry* const instance = new Registry; // outlives static destruction
    return *instance;
}
} // namespace

std::int64_t registerService(std::function<void(bool on)> stateChanged) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // Counts up from 1 without reuse, so an old handle never finds a newer service and 0 stays
    // free to mean none.
    const std::int64_t handle = r.next++;
    r.services.emplace(handle, std::move(stateChanged));
    return handle;
}

void unregisterService(std::int64_t handle) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.services.erase(handle);
}

void nativeStateChanged(std::int64_t handle, bool on) {
    if (handle == 0) {
        return;
    }
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto found = r.services.find(handle);
    if (found != r.services.end()) {
        // Called with the mutex held: unregisterService waits for it to finish, and a callback
        // that entered the registry again would deadlock.
        found->second(on);
    }
}

} // namespace qov::system
