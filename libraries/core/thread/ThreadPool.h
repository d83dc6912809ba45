#pragma once

#include <memory>

namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace qov {

/// A fixed number of threads running one io_context, held open while the pool lives.
/// Owners post handlers to the context or make strands and timers on it; a pool of one
/// thread runs its handlers one at a time in posting order. Handlers catch their own
/// exceptions: one that escapes ends the process.
class ThreadPool {
public:
    /// Starts `threadCount` threads (none for 0 or less). A thread the system refuses
    /// fails the construction with std::system_error.
    explicit ThreadPool(int threadCount);
    /// Lets queued and pending work finish, joins the threads, then destroys the context.
    /// Must not run on one of the pool's threads.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    boost::asio::io_context& context() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
