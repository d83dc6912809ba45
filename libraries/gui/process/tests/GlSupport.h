#pragma once

// Runs test code on a worker thread, as the export does, and a GL context for the strip.

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qov::test {

inline void onWorker(const std::function<void()>& body) {
    std::thread worker(body);
    worker.join();
}

/// A thread that stays alive between jobs, like an export worker.
class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    /// Runs `job` on the worker and waits for it.
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = std::move(job);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !job_; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || job_; });
            if (job_) {
                job_();
                job_ = nullptr;
                changed_.notify_all();
            } else if (stop_) {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;
};

class StripTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface_.create();
        ASSERT_TRUE(context_.create());
        ASSERT_TRUE(context_.makeCurrent(&surface_));
    }
    void TearDown() override {
        context_.makeCurrent(&surface_);
        cleanUp();
        context_.doneCurrent();
    }
    virtual void cleanUp() {}

    QOpenGLContext* context() { return &context_; }

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
};

} // namespace qov::test
