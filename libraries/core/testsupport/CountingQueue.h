#pragma once

// A real function queue of a test's thread that counts what was posted to it, from any
// thread: lets a test see that work was queued (for an object that then goes, say) before
// it asserts what running that work did or did not do.
// Header-only; the test links the thread area.

#include "core/thread/FunctionQueue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qov::test {

class CountingQueue : public FunctionQueue {
public:
    explicit CountingQueue(QObject* target) : inner_(FunctionQueue::create(target)) {}
    void post(std::function<void()> f) const override {
        ++posts;
        inner_->post(std::move(f));
    }
    mutable std::atomic<int> posts{0};

private:
    std::unique_ptr<FunctionQueue> inner_;
};

} // namespace qov::test
