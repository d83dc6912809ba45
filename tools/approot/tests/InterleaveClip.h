#pragma once

// The interleaving judge's rules for a movie tap's clip, on frame times alone: a clip of a
// frozen cine's frames, and a recording, its clip and its end (docs/road-rules.md, "What a
// capture tap keeps").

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

/// What one copy of the cine asked after a recording began found of it, in the order the cine
/// did them, up to the next recording's start: a witness of the recording.
struct RecordingWitness {
    /// It found the recording running.
    bool running = false;
    /// The times of the frames the cine held there.
    std::vector<std::int64_t> held;
    /// Asked just behind the tap that stops the recording, done after that stop: it finds the
    /// recording ended.
    bool afterStop = false;
    /// Asked while nothing had ended the recording (the screen settled, no act since its
    /// start but frames coming): it finds the recording running.
    bool unended = false;
};

/// The frames the witnesses saw the cine hold while the recording ran.
std::vector<std::int64_t> recordedFrames(const std::vector<RecordingWitness>& witnesses);

/// Why the recording did not end where its acts ended it: it ran on behind its stop tap, or
/// it ended with nothing to end it. Empty when it did.
std::string recordingEndFault(const std::vector<RecordingWitness>& witnesses);

/// Why a recording's clip is not what it recorded: it holds only frames newer than
/// `newestAtStart` (the newest the cine held as it began) and every frame its witnesses saw the
/// cine hold while it ran, so it ends no earlier than the newest frame held before the act that
/// ended it; and it ends before the first frame that came after its end: each witness that
/// found it ended still holds its last frame, or holds only newer ones (every one after a
/// witness found the cine empty). Empty when it is.
std::string recordingFault(std::int64_t newestAtStart,
                           const std::vector<RecordingWitness>& witnesses, std::int64_t first,
                           std::int64_t last);

} // namespace qov::approot::interleave
