#pragma once

// Waiting on a predicate that another thread makes true, for tests without an event loop.
// Header-only: include it without linking the area.

#include <chrono>
#include <future>
#include <stdexcept>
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

/// The value of `future` once it is ready; throws (failing the test by name) when it is
/// still not after `limit`, instead of waiting for ever on a worker that never answers.
template <class Future>
decltype(auto) getWithin(Future&& future, std::chrono::milliseconds limit = patience) {
    if (future.wait_for(limit) != std::future_status::ready) {
        throw std::runtime_error("no answer within the test's patience");
    }
    return future.get();
}

} // namespace qov::test
