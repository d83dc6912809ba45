#pragma once

// Replacing a shared record only when the new one differs by value, so that consumers see
// a new object only for a real change.

#include <memory>

namespace qov {

/// True when `held` took `next`; an equal record keeps the old object.
template <class T>
bool assignIfChanged(std::shared_ptr<const T>& held, const std::shared_ptr<const T>& next) {
    if (held == next) {
        return false;
    }
    if (held && next && *held == *next) {
        return false;
    }
    held = next;
    return true;
}

} // namespace qov
