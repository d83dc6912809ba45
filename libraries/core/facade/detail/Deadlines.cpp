/*
 * Runs stored actions in time order, one after another, on a single thread. at() files an action
 * and wakes that thread, which sleeps until the earliest entry is due and rechecks after every
 * wake. The destructor sets the stop flag under the same mutex, then joins.
 */
#include "core/facade/detail/Deadlines.h"

#include <utility>

namespace qov::facade {

Deadlines::~Deadlines() {
    std::multimap<Clock::time_point, std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Declared outside the lock's scope, `dropped` destroys the waiting actions only after the
        // join, with the mutex free.
        dropped.swap(pending_);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Deadlines::at(Clock::time_point when, std::function<void()> action) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        pending_.emplace(when, std::move(action));
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    wake_.notify_all();
}

void Deadlines::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto first = pending_.begin();
        if (Clock::now() < first->first) {
            wake_.wait_until(lock, first->first);
            continue;
        }
        std::function<void()> action = std::move(first->second);
        pending_.erase(first);
        // Released while the action runs, so that it may itself call at().
        lock.unlock();
        action();
        action = nullptr; // what it holds goes before the lock is taken again
        lock.lock();
    }
}

} // namespace qov::facade
