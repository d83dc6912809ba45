#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace qov::facade {

/// Runs actions at their steady-clock time on one thread of its own, started with the
/// first action. Destruction joins the thread and drops what has not run yet; an action
/// must not destroy its owner.
class Deadlines {
public:
    using Clock = std::chrono::steady_clock;

    Deadlines() = default;
    ~Deadlines();
    Deadlines(const Deadlines&) = delete;
    Deadlines& operator=(const Deadlines&) = delete;

    void at(Clock::time_point when, std::function<void()> action);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, std::function<void()>> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace qov::facade
