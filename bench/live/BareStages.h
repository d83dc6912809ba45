#pragma once

// The least each stage of the live path can cost, measured on the same frames: the
// datagrams through a bare UDP socket (from the first send to the last byte received),
// each record's piece copied into a block and the block hashed with XXH32, the payload
// decoded (nothing to do for an uncompressed frame), and the result uploaded as a texture
// and drawn as one quad into the same framebuffer, up to glFinish. One instant at a time.

#include "bench/live/LiveFrames.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov::livebench {

struct Gl;

struct BareTimes {
    /// Per instant (ns).
    std::vector<double> udp, copyHash, decode, draw, sum;
    /// Process CPU time per instant over the whole measurement (ns).
    double cpuPerFrame = 0;
    /// Sends whose datagrams did not all arrive (each instant is tried up to three times).
    std::size_t lost = 0;

    /// The rate the slowest stage allows, were the stages run side by side.
    double stageFps() const;
};

/// Measures `frames` instants, cycling through `instants`.
BareTimes measureBare(std::vector<Instant>& instants, const Shape& shape, std::size_t frames,
                      Gl& gl);

} // namespace qov::livebench
