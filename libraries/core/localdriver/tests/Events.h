#pragma once

// A thread-safe list of what happened, in order, that a test can wait on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace qov::test {

class Events {
public:
    void add(std::string event) {
        // Notified under the lock: a waiter that wakes may destroy the object at once.
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    /// Waits until at least `n` events arrived; false after a generous limit (a guard
    /// against hanging, not a timing check).
    bool waitFor(std::size_t n) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return events_.size() >= n; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> events_;
};

} // namespace qov::test
