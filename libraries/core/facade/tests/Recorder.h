#pragma once

// Collects what completions receive, from any thread, and waits for it.

#include "core/comm/Error.h"

#include <boost/optional/optional.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace qov::test {

/// What one completion received: the error's code (-1 for none), its message and a value.
struct Outcome {
    int code = -1;
    std::string message;
    long value = 0;
};

inline bool operator==(const Outcome& a, const Outcome& b) {
    return a.code == b.code && a.message == b.message && a.value == b.value;
}

inline std::ostream& operator<<(std::ostream& out, const Outcome& a) {
    return out << "{" << a.code << ", '" << a.message << "', " << a.value << "}";
}

inline Outcome outcomeOf(const boost::optional<driver::Error>& error, long value = 0) {
    return error ? Outcome{static_cast<int>(error->code), error->message, value}
                 : Outcome{-1, "", value};
}

template <class T>
class Recorder {
public:
    void add(T value) {
        // Notified under the lock: a waiter that has seen the value may destroy the recorder.
        const std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }

    /// Waits until `count` values have come; false after `limit`, by default a generous one
    /// (a guard against hanging, not a timing check).
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return values_.size() >= count; });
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
