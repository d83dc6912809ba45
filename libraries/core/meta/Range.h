#pragma once

// The one range check of the system, used by every reader (YAML, JSON, wire, parameters,
// user controls). Bounds are inclusive. The tests are written so that NaN fails the
// minimum (the maximum where there is no minimum) and an infinity fails the bound it
// crosses; messages are those of belowMinError and aboveMaxError.

#include "core/meta/Errors.h"

#include <boost/optional/optional.hpp>

#include <string_view>

namespace qov::meta {

template <class T>
void checkMin(const T& value, std::string_view key, const T& min) {
    if (!(value >= min)) {
        throwBelowMin(value, key, min);
    }
}

template <class T>
void checkMax(const T& value, std::string_view key, const T& max) {
    if (!(value <= max)) {
        throwAboveMax(value, key, max);
    }
}

/// Minimum first, then maximum; an absent bound is not tested.
template <class T>
void checkRange(const T& value, std::string_view key, const boost::optional<T>& min,
                const boost::optional<T>& max) {
    if (min) {
        checkMin(value, key, *min);
    }
    if (max) {
        checkMax(value, key, *max);
    }
}

} // namespace qov::meta
