#pragma once

#include <atomic>
#include <type_traits>

namespace qov::detail {

/// Calls that a weak callback dropped because their owner, or the queue to the owner's
/// thread, was gone, per owner type (a const owner counts as its type). Read by tests, which
/// see a late call dropped here without touching the object that went.
template <class Owner>
inline std::atomic<unsigned> droppedCalls{0};

template <class Owner>
void countDroppedCall() noexcept {
    droppedCalls<std::remove_cv_t<Owner>>.fetch_add(1, std::memory_order_relaxed);
}

} // namespace qov::detail
