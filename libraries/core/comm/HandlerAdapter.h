#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/system/error_code.hpp>

#include <utility>

namespace qov::comm {

namespace detail {

/// Resumes a parked coroutine with its value on the coroutine's own executor.
///
/// It is queued as a continuation on the I/O context, not on the strand itself: a
/// continuation stays on the thread that queues it (no other thread is woken for it), and
/// it enters the strand only once the current handler has returned. A handler queued on a
/// strand that was entered inline is handed to another thread when that strand is left,
/// and those hand-offs were most of a request's round trip.
template <class Handler, class Value>
struct Resumption {
    Handler handler;
    Value value;

    void operator()() {
        auto executor = boost::asio::get_associated_executor(handler);
        boost::asio::dispatch(executor,
                              [handler = std::move(handler), value = std::move(value)]() mutable {
                                  handler(boost::system::error_code(), std::move(value));
                              });
    }
};

} // namespace detail

/// Lets the completion handler of a suspended coroutine live in a std::function. Calling
/// it completes the operation with the value and success; the coroutine resumes through
/// its own executor (its session's strand), never inline on the caller's strand.
template <class Handler>
class HandlerAdapter {
public:
    explicit HandlerAdapter(Handler handler) : handler(std::move(handler)) {}

    template <class Value>
    void operator()(Value value) {
        auto executor = boost::asio::get_associated_executor(handler);
        boost::asio::defer(
            executor, detail::Resumption<Handler, Value>{std::move(handler), std::move(value)});
    }

private:
    Handler handler;
};

} // namespace qov::comm
