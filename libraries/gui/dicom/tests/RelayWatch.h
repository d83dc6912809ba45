#pragma once

// Watches a step that must end while the test's relay holds the link (a close during a held
// send): should it not end within a bound far beyond what it needs, the relay resumes so
// that the step can end at all, and the test sees that it was let go. A guard against a
// hang, not a timing check.

#include "core/testsupport/SlowRelay.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qov::test {

class RelayWatch {
public:
    explicit RelayWatch(SlowRelay& relay, std::chrono::seconds bound = std::chrono::seconds(30))
        : thread_([this, &relay, bound] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, bound, [this] { return done_; })) {
                  letGo_ = true;
                  lock.unlock();
                  relay.resume();
              }
          }) {}
    ~RelayWatch() { endedWhileHeld(); }
    RelayWatch(const RelayWatch&) = delete;
    RelayWatch& operator=(const RelayWatch&) = delete;

    /// The step has ended: whether the relay still held the link then.
    bool endedWhileHeld() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return !letGo_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool letGo_ = false;
    std::thread thread_;
};

} // namespace qov::test
