#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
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

/// The initiation this thread is inside, 0 for none (see `Initiation`).
inline thread_local std::uint64_t initiating = 0;
inline thread_local std::uint64_t lastInitiation = 0;

} // namespace detail

/// Marks the current thread as inside the initiation of one suspending operation, for
/// the scope's lifetime. An adapter made with its `token` that is called inside that
/// scope completes at once: its coroutine has not suspended yet, so nothing resumes it
/// off its strand, and it goes on without a round through the scheduler.
class Initiation {
public:
    Initiation() : token(++detail::lastInitiation), previous(detail::initiating) {
        detail::initiating = token;
    }
    ~Initiation() { detail::initiating = previous; }
    Initiation(const Initiation&) = delete;
    Initiation& operator=(const Initiation&) = delete;

    const std::uint64_t token;

private:
    std::uint64_t previous;
};

/// Lets the completion handler of a suspended coroutine live in a std::function. Calling
/// it completes the operation with the value and success; the coroutine resumes through
/// its own executor (its session's strand), never inline on the caller's strand.
template <class Handler>
class HandlerAdapter {
public:
    explicit HandlerAdapter(Handler handler, std::uint64_t initiation = 0)
        : handler(std::move(handler)), initiation(initiation) {}

    template <class Value>
    void operator()(Value value) {
        if (initiation != 0 && detail::initiating == initiation) {
            handler(boost::system::error_code(), std::move(value));
            return;
        }
        auto executor = boost::asio::get_associated_executor(handler);
        boost::asio::defer(
            executor, detail::Resumption<Handler, Value>{std::move(handler), std::move(value)});
    }

private:
    Handler handler;
    std::uint64_t initiation;
};

} // namespace qov::comm
