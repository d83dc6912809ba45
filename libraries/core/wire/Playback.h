#pragma once

// Cine playback on the scanner: asked for with "set cine playback", reported unasked.

#include <boost/optional/optional.hpp>

#include <cstdint>

namespace qov::cine {

/// Stopping is (false, none, none). Times are frame time stamps in nanoseconds.
struct Playback {
    bool playing = false;
    boost::optional<std::uint64_t> start;
    boost::optional<std::uint64_t> end;
};

bool operator==(const Playback& a, const Playback& b);
bool operator!=(const Playback& a, const Playback& b);

} // namespace qov::cine
