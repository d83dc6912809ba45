#pragma once

// What the request functions share: the caller's completion as the exchange's result, a
// payload shared until the exchange ends, and the replies handed on unchanged or read as an
// acknowledgement.

#include "core/driver/socket/ReadWriteThen.h"

#include <memory>
#include <utility>

namespace qov::driver::requests::exchange {

using comm::Command;

template <class... R>
using ResultOf = AsyncResult<void(const boost::optional<Error>&, R...)>;

template <class... R>
std::shared_ptr<ResultOf<R...>> resultOf(Completion<R...> done) {
    return std::make_shared<ResultOf<R...>>(std::move(done));
}

template <class T>
std::shared_ptr<const T> share(T value) {
    return std::make_shared<const T>(std::move(value));
}

/// Hands the decoded reply to the caller unchanged.
struct ForwardResponse {
    template <class Result, class Value>
    void operator()(const std::shared_ptr<Result>& result, Value&& value) const {
        (*result)(boost::none, std::forward<Value>(value));
    }
};

/// An acknowledgement: true succeeds, false fails the request.
template <Command C>
struct Acknowledged {
    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, bool accepted) const {
        if (accepted) {
            (*result)(boost::none);
        } else {
            result->setError(Error(ErrorType::failed,
                                   "Message with command " + enums::toString(C) + " failed."));
        }
    }
};

/// Sends C with the payloads and reads the reply as an acknowledgement.
template <Command C, class... P>
void acknowledged(Socket::Impl& impl, Done done, const std::shared_ptr<const P>&... payloads) {
    impl.readWriteThen<C, bool>(resultOf(std::move(done)), Acknowledged<C>{}, payloads...);
}

} // namespace qov::driver::requests::exchange
