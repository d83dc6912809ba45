#pragma once

// What one capture request's step found on the cine's thread, for an observer that judges
// the captures: the cine answers and acts by its own state there, which no fetch posted beside
// the request can see (a freeze flagged and not yet applied, a recording running).

#include <cstdint>
#include <vector>

namespace qov::cine {

struct StepAccount {
    /// The request's number, from 1, in the order `copyFrames` and `clearAndCapture` were asked.
    std::uint64_t request = 0;
    /// A `copyFrames`; else a `clearAndCapture`.
    bool copy = false;
    // What the step found and decided on, read once as it decided: a step that waited for a
    // flagged freeze to answer behind it reports the freeze flagged.
    /// The cine was frozen here.
    bool frozen = false;
    /// A freeze was flagged and not yet applied here.
    bool freezeFlagged = false;
    /// A recording was running.
    bool recording = false;
    /// The times of the frames held as the step acted (for a frozen answer, those it copied),
    /// and once it was done.
    std::vector<std::uint64_t> held;
    std::vector<std::uint64_t> left;
};

} // namespace qov::cine
