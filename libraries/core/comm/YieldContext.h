#pragma once

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/spawn.hpp>

#include <utility>

namespace qov::comm {

namespace detail {
inline void coroutineDone() {}
} // namespace detail

/// The context of a session's coroutines; its executor is the session's strand, so every
/// asynchronous operation started with it completes there. The strand is held as itself,
/// not behind the type-erased executor, whose shared state costs a count per copy.
using YieldContext = boost::asio::basic_yield_context<
    boost::asio::executor_binder<void (*)(), boost::asio::io_context::strand>>;

/// Starts `body(const YieldContext&)` as a stackful coroutine on `strand`.
template <class Body>
void spawnOn(boost::asio::io_context::strand& strand, Body&& body) {
    boost::asio::spawn(
        boost::asio::bind_executor(strand, &detail::coroutineDone),
        [body = std::forward<Body>(body)](const YieldContext& yield) mutable { body(yield); });
}

} // namespace qov::comm
