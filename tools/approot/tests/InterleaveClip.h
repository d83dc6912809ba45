#pragma once

// The interleaving judge's rules for a movie tap's clip, on frame times alone: a clip of a
// frozen cine's frames, and a recording (docs/road-rules.md, "What a capture tap keeps").

#include <cstdint>
#include <string>
#include <vector>

namespace qov::approot::interleave {

/// How far a clip's first frame may lie from where the clip length reaches back to: the
/// slider measures from frame bounds, the judge from image times.
inline constexpr std::int64_t clipSlackNs = 20000000;

/// Why a clip cut from a frozen cine's frames (`held`, ascending) is not that freeze's newest
/// frames over the clip length: it ends on the newest frame, and starts at the frame next to
/// where the clip length reaches back to, in the gap there (at the first frame held when the
/// frames span less). Empty when it is.
std::string frozenClipFault(const std::vector<std::int64_t>& held, std::int64_t first,
                            std::int64_t last, std::int64_t clipNs);

/// Why a recording's clip is not what it recorded: it holds only frames newer than
/// `newestAtStart` (the newest the cine held as it began), and every frame of `recorded`, the
/// frames the cine was seen to hold while it recorded. Empty when it is.
std::string recordingFault(std::int64_t newestAtStart, const std::vector<std::int64_t>& recorded,
                           std::int64_t first, std::int64_t last);

} // namespace qov::approot::interleave
