#pragma once

// Collects what completions receive, from any thread, and waits for it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace qov::test {

template <class T>
class Recorder {
public:
    void add(T value) {
        // Notified under the lock: a waiter that has seen the value may destroy the recorder.
        const std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }

    /// Waits until `count` values have come; false after a generous limit (a guard
    /// against hanging, not a timing check).
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return values_.size() >= count; });
    }

    std::vector<T> values() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

} // namespace qov::test
