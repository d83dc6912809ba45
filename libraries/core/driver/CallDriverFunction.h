#pragma once

#include "core/driver/Completion.h"
#include "core/driver/IDriver.h"
#include "core/thread/AsyncResult.h"

#include <functional>
#include <memory>
#include <utility>

namespace qov::driver {

/// Makes a request of the driver whose completion hands the outcome to a shared one-shot
/// result: only the first completion reaches the result's callback. Answers what the
/// request answers (a canceller for memory transfers).
template <class... Results, class Request, class... Args>
decltype(auto) callDriverFunction(
    IDriver& driver,
    std::shared_ptr<AsyncResult<void(const boost::optional<Error>&, Results...)>> result,
    Request request, Args&&... args) {
    Completion<Results...> done = [result = std::move(result)](const boost::optional<Error>& error,
                                                               Results... values) {
        (*result)(error, std::forward<Results>(values)...);
    };
    return std::invoke(request, driver, std::forward<Args>(args)..., std::move(done));
}

} // namespace qov::driver
