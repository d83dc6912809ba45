#pragma once

// Which of a facade's connects is the newest, so that the time-out of an old one never ends
// the session of a newer connect or of what came after a disconnect.

#include <cstdint>
#include <mutex>

namespace qov::facade {

class ConnectAttempts {
public:
    /// Counts a connect about to call the driver; its number.
    std::uint64_t begin() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return ++newest_;
    }

    /// A disconnect: no attempt begun before it is the newest any more.
    void supersede() {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++newest_;
    }

    /// Calls `letGo` when `attempt` is still the newest and no stop came. Under the lock, so
    /// that a newer connect's driver call comes after what `letGo` asks of the driver;
    /// `letGo` must not call back into this object.
    template <class LetGo>
    void letGoIfNewest(std::uint64_t attempt, LetGo&& letGo) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (attempt == newest_ && !stopped_) {
            letGo();
        }
    }

    /// The owner is being destroyed: nothing is let go any more.
    void stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }

private:
    std::mutex mutex_;
    std::uint64_t newest_ = 0;
    bool stopped_ = false;
};

} // namespace qov::facade
