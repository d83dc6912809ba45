#pragma once

#include "core/parameter/Range.h"

#include <functional>
#include <string>

namespace qov::parameter {

/// Receives the range of one parameter, by name.
struct RangeNotifier {
    std::string name;
    std::function<void(const Range&)> callback;

    /// std::bad_function_call when the callback is empty.
    void operator()(const Range& range) const { callback(range); }
};

} // namespace qov::parameter
