#pragma once

// The one bound of a facade's whole connect: the command connection and what the facade
// asks the scanner after it.

#include "core/facade/detail/Deadlines.h"
#include "core/facade/detail/DriverCalls.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace qov::facade {

/// A time-out far beyond any real one is as good as none, and keeps the deadline
/// arithmetic from overflowing.
inline constexpr std::chrono::hours longestTimeout(24 * 365);

/// What a connect answers once its time-out passed: the socket driver's own text.
inline driver::Error connectTimeoutError(std::chrono::milliseconds timeout) {
    return driver::Error(driver::ErrorType::timeout,
                         "Timed out after " + secondsText(timeout) + " seconds");
}

/// A connect's result that, when the connect times out, calls `letGo` (which ends its session)
/// before the caller hears of it, so that a connect made from the completion starts clean.
template <class LetGo>
std::shared_ptr<Result<unsigned short>> letGoWhenTimedOut(LetGo letGo,
                                                          driver::Completion<unsigned short> done) {
    return std::make_shared<Result<unsigned short>>(
        [letGo = std::move(letGo), done = std::move(done)](
            const boost::optional<driver::Error>& error, unsigned short bound) {
            if (error && error->code == driver::ErrorType::timeout) {
                letGo();
            }
            if (done) {
                done(error, bound);
            }
        });
}

/// Completes `result` with the connect time-out error `timeout` from now, unless it is
/// done by then.
template <class... Values>
void boundConnect(Deadlines& deadlines, std::chrono::milliseconds timeout,
                  std::shared_ptr<Result<Values...>> result) {
    const auto limit = std::clamp<std::chrono::milliseconds>(timeout, std::chrono::milliseconds(0),
                                                             longestTimeout);
    deadlines.at(Deadlines::Clock::now() + limit, [result = std::move(result), timeout] {
        result->setError(connectTimeoutError(timeout));
    });
}

} // namespace qov::facade
