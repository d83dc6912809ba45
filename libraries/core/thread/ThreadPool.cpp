/*
 * Runs one io_context on several threads: a work guard keeps idle threads inside run(), and
 * dropping it lets them finish outstanding work and return, so they can be joined.
 */
#include "core/thread/ThreadPool.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>
#include <vector>

namespace qov {

struct ThreadPool::Impl {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{
        context.get_executor()};
    std::vector<std::thread> threads;

    void stop() {
        // Must precede the joins: while the guard is held, run() does not return and join() would
        // block.
        guard.reset();
        for (auto& thread : threads) {
            thread.join();
        }
        threads.clear();
    }
};

ThreadPool::ThreadPool(int threadCount) : impl_(std::make_unique<Impl>()) {
    // The destructor does not run when its constructor throws, so this path needs its own cleanup.
    try {
        for (int i = 0; i < threadCount; ++i) {
            impl_->threads.emplace_back([context = &impl_->context] { context->run(); });
        }
    } catch (...) {
        // Join what was started, so that the failure propagates instead of terminating.
        impl_->stop();
        throw;
    }
}

ThreadPool::~ThreadPool() {
    impl_->stop();
}

boost::asio::io_context& ThreadPool::context() noexcept {
    return impl_->context;
}

} // namespace qov
