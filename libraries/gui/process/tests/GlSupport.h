#pragma once

// Runs test code on a worker thread, as the export does, and a GL context for the strip.

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace qov::test {

inline void onWorker(const std::function<void()>& body) {
    std::thread worker(body);
    worker.join();
}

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
