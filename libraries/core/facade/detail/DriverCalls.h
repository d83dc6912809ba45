#pragma once

// How the facades join a driver request to the one-shot result of its requester: a
// blocking call with a time limit, and cancellers that complete a result as cancelled.

#include "core/comm/Error.h"
#include "core/driver/CallDriverFunction.h"
#include "core/driver/Completion.h"
#include "core/driver/IDriver.h"
#include "core/thread/AsyncResult.h"

#include <boost/optional/optional.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace qov::facade {

template <class... Values>
using Result = AsyncResult<void(const boost::optional<driver::Error>&, Values...)>;

/// Seconds as a short decimal ("10", "0.2"), whatever the process locale.
inline std::string secondsText(std::chrono::duration<double> seconds) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << seconds.count();
    return text.str();
}

/// What a blocking driver call completes with when the driver does not answer in time.
inline driver::Error waitTimeoutError(std::chrono::nanoseconds limit) {
    return driver::Error(driver::ErrorType::timeout,
                         "Timeout after " + secondsText(limit) + " seconds");
}

/// Calls the request and waits up to `limit` for the driver's answer. True when the
/// result is complete when the wait ends (the driver failed, the time ran out, the driver
/// dropped the completion uncalled, or someone else completed it); false when the driver
/// succeeded and the caller still has to complete the result. Never on a driver thread:
/// the driver answers there.
template <class Request, class... Args>
bool callDriverWaitFor(std::chrono::nanoseconds limit, driver::IDriver& driver,
                       const std::shared_ptr<Result<>>& result, Request request, Args&&... args) {
    std::future<void> answered;
    {
        // Only the completion holds the promise, so a completion destroyed uncalled breaks
        // it and ends the wait at once.
        auto promise = std::make_shared<std::promise<void>>();
        answered = promise->get_future();
        driver::Done done = [promise = std::move(promise),
                             result](const boost::optional<driver::Error>& error) {
            if (error) {
                (*result)(error);
            }
            try {
                promise->set_value();
            } catch (const std::future_error&) {
                // A second answer: the first one counted.
            }
        };
        std::invoke(request, driver, std::forward<Args>(args)..., std::move(done));
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (answered.wait_until(deadline) != std::future_status::ready) {
        (*result)(waitTimeoutError(limit));
    } else {
        try {
            answered.get();
        } catch (const std::future_error&) {
            (*result)(driver::Error(driver::ErrorType::portClosed, std::string()));
        }
    }
    return result->isDone();
}

/// As callDriverWaitFor with the usual limit of 10 seconds.
template <class Request, class... Args>
bool callDriverWait(driver::IDriver& driver, const std::shared_ptr<Result<>>& result,
                    Request request, Args&&... args) {
    return callDriverWaitFor(std::chrono::seconds(10), driver, result, request,
                             std::forward<Args>(args)...);
}

/// Completes the result as cancelled, with default values; later calls do nothing.
template <class... Values>
std::function<void()> makeCanceller(std::shared_ptr<Result<Values...>> result) {
    return [result = std::move(result)] { result->setError(driver::cancelledError()); };
}

/// Stops the driver's transfer first, then completes the result as cancelled, so the
/// requester sees the cancel whichever of the two reaches the result first.
template <class... Values>
std::function<void()> buildDualCancel(const std::function<void()>& driverCancel,
                                      std::shared_ptr<Result<Values...>> result) {
    return [driverCancel, result = std::move(result)] {
        if (driverCancel) {
            driverCancel();
        }
        result->setError(driver::cancelledError());
    };
}

} // namespace qov::facade
