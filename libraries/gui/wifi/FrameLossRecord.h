#pragma once

// Which frames of each image data type were lost since the last freeze, and the summary
// text written to the log.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qov::wifi {

/// Lost ids as runs {first, last}, one per gap, in the order found.
struct LossRun {
    std::uint32_t first;
    std::uint32_t last;
};

struct FrameStats {
    std::uint32_t startId = 0;
    std::uint32_t finishId = 0;
    std::uint64_t startTime = 0;
    std::uint64_t finishTime = 0;
    std::vector<LossRun> losses;
};

class FrameLossRecord {
public:
    /// One image of data type `type`, frame id `id`, time stamp `time` (ns).
    void add(std::uint32_t type, std::uint32_t id, std::uint64_t time);
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    /// The statistics of one data type; null when none of its images was seen.
    const FrameStats* stats(std::uint32_t type) const;
    /// The summary: {"<type name>": {"startID": .., "lossIDs": [..]}, ...}.
    std::string summary() const;

private:
    struct Entry {
        FrameStats stats;
        /// The newest image that arrived in order.
        std::uint32_t lastId;
        std::uint64_t lastTime;
    };
    // Statistics and last seen are made and emptied together: one map, one lookup.
    std::map<std::uint32_t, Entry> entries_;
};

/// The loss list text: "[" ids "]", a run of consecutive ids written "first-last".
std::string lossText(const std::vector<LossRun>& runs);

} // namespace qov::wifi
