#pragma once

// Waiting on a predicate that another thread makes true, for tests without an event loop.
// Header-only: include it without linking the area.

#include <chrono>
#include <thread>

namespace qov::test {

/// The bound of every wait: generous, a guard against hanging, not a timing check.
inline constexpr std::chrono::seconds patience{10};

/// Polls `done` until it holds; false when it still does not after `limit`.
template <class Done>
bool waitUntil(Done&& done, std::chrono::milliseconds limit = patience) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace qov::test
