/*
 * Holds the replaceable process-wide host behind a mutex. Callers get a shared_ptr copy, so a host
 * stays alive for those using it even after being replaced; the platform's host is fetched once
 * the lock is released.
 */
#include "gui/system/Host.h"

#include <mutex>
#include <utility>

namespace qov::system {

namespace {
std::mutex& hostMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<Host>& installed() {
    static std::shared_ptr<Host> value;
    return value;
}
} // namespace

std::shared_ptr<Host> host() {
    {
        const std::lock_guard<std::mutex> lock(hostMutex());
        if (installed()) {
            return installed();
        }
    }
    return platformHost();
}

std::shared_ptr<Host> installHost(std::shared_ptr<Host> replacement) {
    const std::lock_guard<std::mutex> lock(hostMutex());
    return std::exchange(installed(), std::move(replacement));
}

} // namespace qov::system
