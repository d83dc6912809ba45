#pragma once

// The application's live path in one process: the loopback scanner peer answers the
// socket driver behind the read-only facade; its frames go through the processors, the
// cine and the image hub to a listener on the GUI thread that draws the newest set into
// the framebuffer with the renderer, as the scanning page does (a set that arrives while
// a draw is pending replaces the pending one).

#include "bench/live/LiveFrames.h"
#include "bench/live/Tally.h"

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

namespace qov::livebench {

struct Gl;

class LivePath {
public:
    /// Connects and describes the shape's streams; std::runtime_error when a step fails.
    LivePath(const Shape& shape, Gl& gl);
    ~LivePath();
    LivePath(const LivePath&) = delete;
    LivePath& operator=(const LivePath&) = delete;

    /// Streams `frames` instants (cycling through `instants`) at `fps` while the GUI thread
    /// draws, and waits until the last one is drawn or nothing has moved for a second. The
    /// instants numbered in `spoiled` go out without their first frame's last datagram.
    /// `closedLoop`: each intact instant is sent once the one before has been drawn, and a
    /// spoiled one is followed at once by the next.
    Tally stream(std::vector<Instant>& instants, double fps, std::size_t frames,
                 const std::set<std::size_t>& spoiled = {}, bool closedLoop = false);
    /// Empties the cine, so that the next stream does not pay for the last one's frames.
    void clearCine();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Process CPU time (ns).
std::uint64_t processCpu();
/// The steady clock (ns).
std::uint64_t steadyNow();

} // namespace qov::livebench
