// Connecting a slot makes GCC see an uninitialised empty group key inside the signals
// library when sanitizers change inlining; the key is never read while empty.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "core/log/Hub.h"

#include "core/log/Log.h"

#include <cstdint>

namespace qov::log {

namespace detail {

Hub& hub() {
    static Hub* const instance = new Hub(receiverCounts);
    return *instance;
}

namespace {
// Build the hub while the library loads, before any thread can log.
[[maybe_unused]] const Hub& builtAtLoad = hub();
} // namespace

} // namespace detail

void publish(Level level, const Info& info, std::string text) {
    auto shared = std::make_shared<const std::string>(std::move(text));
    detail::hub().publish(static_cast<std::uint32_t>(level), info, shared);
}

Connection connect(Level level, Receiver receiver) {
    return detail::hub().connect(static_cast<std::uint32_t>(level), std::move(receiver));
}

} // namespace qov::log
