#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include <utility>

namespace qov::comm {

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
        boost::asio::post(executor,
                          [handler = std::move(handler), value = std::move(value)]() mutable {
                              handler(boost::system::error_code(), std::move(value));
                          });
    }

private:
    Handler handler;
};

} // namespace qov::comm
