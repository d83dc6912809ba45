#pragma once

// The live service objects that host peers report to. A peer is given a number from this
// registry, never an address, so a late or forged callback cannot reach a dead object.

#include <cstdint>
#include <functional>

namespace qov::system {

/// Enters a service; `stateChanged` runs under the registry's lock, on the peer's thread,
/// so it must only post. Answers the handle (never 0).
std::int64_t registerService(std::function<void(bool on)> stateChanged);
/// Removes a service; a later report with its handle does nothing.
void unregisterService(std::int64_t handle);
/// The peers' report ("nativeStateChanged"): any thread; an unknown or zero handle does
/// nothing.
void nativeStateChanged(std::int64_t handle, bool on);

} // namespace qov::system
