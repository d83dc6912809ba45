#pragma once

// The callbacks of driver requests.

#include "core/comm/Error.h"

#include <boost/optional/optional.hpp>

#include <functional>

namespace qov::driver {

/// Called once per request: an empty optional for success, then the result values (their
/// defaults on failure). An empty function is allowed: nobody listens.
template <class... Results>
using Completion = std::function<void(const boost::optional<Error>&, Results...)>;

/// The completion of a request that answers nothing but success or failure.
using Done = Completion<>;

/// Whole percent of a memory transfer, 0 to 100.
using Progress = std::function<void(int)>;

/// Stops a memory transfer and completes it as cancelled unless it has completed already;
/// callable from any thread, any number of times, also after the driver is gone.
using Canceller = std::function<void()>;

} // namespace qov::driver
