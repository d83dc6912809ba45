#pragma once

// The arithmetic of a looping playback, as functions of a given "now": the cine's timer
// passes the steady clock, tests pass any instant.

#include "core/cine/Types.h"

#include <boost/optional/optional.hpp>

#include <chrono>
#include <cstdint>
#include <vector>

namespace qov::cine {

using PlaybackClock = std::chrono::steady_clock;

/// Span from the first to the last frame start plus the last interval once more (ns), so
/// the last frame stays as long as the one before it; 0 with fewer than two frames.
std::uint64_t loopLength(const std::vector<Frame>& frames) noexcept;

/// When frame i's successor is due, from the loop start, to the nearest microsecond; the
/// loop length after the last frame. 0 for a null list, fewer than two frames or an i
/// outside the list.
std::chrono::microseconds nextOffset(const FrameList& frames, int i) noexcept;

struct LoopPosition {
    PlaybackClock::time_point loopStart;
    int index = 0;
};

/// The frame that belongs to `now`: whole loops that have passed are skipped, and of the
/// two frames around the elapsed time the nearer is taken (a tie goes to the later).
LoopPosition position(const FrameList& frames, PlaybackClock::time_point loopStart,
                      PlaybackClock::time_point now) noexcept;

/// The frames whose start lies within the bounds (either may be absent); `frames` is
/// ordered by start.
std::vector<Frame> framesInRange(const std::vector<Frame>& frames,
                                 const boost::optional<std::uint64_t>& start,
                                 const boost::optional<std::uint64_t>& end);
inline std::vector<Frame> trimRanges(const std::vector<Frame>& frames,
                                     const boost::optional<std::uint64_t>& start,
                                     const boost::optional<std::uint64_t>& end) {
    return framesInRange(frames, start, end);
}

} // namespace qov::cine
