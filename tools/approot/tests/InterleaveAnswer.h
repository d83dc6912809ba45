#pragma once

// The interleaving judge's rule for a capture tap answered "No images", on what the screen
// showed and what the cine then did (docs/road-rules.md, "What a capture tap keeps").

#include <cstdint>
#include <string>
#include <vector>

namespace qov::approot::interleave {

/// What held at a tap that was answered "No images".
struct NoImagesTap {
    bool still = true;
    /// The frame on the screen at the tap; -1: an empty view; 0: none yet.
    std::int64_t shown = 0;
    /// The page laid out a B/colour area with its depth window: it offered the movie tap.
    bool offered = false;
    /// The tap's own step on the cine's thread (a copy, or a clear and capture), and whether it
    /// found the cine frozen (a clear and capture: or a freeze flagged, which it answers
    /// behind) and the frames it held there.
    bool asked = false;
    bool frozenStep = false;
    std::vector<std::int64_t> held;
    /// A still that asked no step (a live still, which fetches without waiting): the frames of
    /// a fetch asked right after its own, done on the same side of any flagged change.
    std::vector<std::int64_t> fetched;
    /// A tap whose step began a recording: the frames the cine was seen to hold while it ran.
    bool recording = false;
    std::vector<std::int64_t> recorded;
};

/// Why "No images" is not what the tap may say, empty when it may: a still over a frame that
/// its own fetch, or its step, found in the cine; a movie tap over a frame with the movie tap
/// offered that asked the cine nothing, or whose step found the cine frozen holding frames; a
/// recording while the cine was seen to hold frames it recorded.
std::string noImagesFault(const NoImagesTap& tap);

} // namespace qov::approot::interleave
