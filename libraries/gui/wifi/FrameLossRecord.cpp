#include "gui/wifi/FrameLossRecord.h"

#include "core/enums/Names.h"
#include "core/enums/types/Image.h"

#include <sstream>

namespace qov::wifi {

void FrameLossRecord::add(std::uint32_t type, std::uint32_t id, std::uint64_t time) {
    const auto seen = lastSeen_.find(type);
    if (seen == lastSeen_.end()) {
        lastSeen_.emplace(type, Seen{id, time});
        stats_.emplace(type, FrameStats{id, id, time, time, {}});
        return;
    }
    const auto found = stats_.find(type);
    if (found == stats_.end()) {
        return;
    }
    FrameStats& stats = found->second;
    Seen& last = seen->second;
    // Unsigned: nothing when the id is not past the next expected one.
    if (last.id + 1 < id) {
        stats.losses.push_back(LossRun{last.id + 1, id - 1});
    }
    stats.finishId = id;
    stats.finishTime = time;
    if (last.time < time && last.id < id) {
        last = Seen{id, time};
    }
}

void FrameLossRecord::clear() {
    stats_.clear();
    lastSeen_.clear();
}

std::string lossText(const std::vector<LossRun>& runs) {
    std::ostringstream text;
    text << '[';
    bool any = false;
    bool open = false; // a run of two or more ids is being written
    std::uint64_t start = 0;
    std::uint64_t previous = 0;
    const auto close = [&] {
        text << (any ? ", " : "") << start;
        if (previous != start) {
            text << '-' << previous;
        }
        any = true;
    };
    // The ids in stored order, each run expanded lazily: consecutive ids merge into one
    // written run even across stored runs.
    for (const LossRun& run : runs) {
        if (open && std::uint64_t{run.first} == previous + 1) {
            previous = run.last;
            continue;
        }
        if (open) {
            close();
        }
        start = run.first;
        previous = run.last;
        open = true;
    }
    if (open) {
        close();
    }
    text << ']';
    return text.str();
}

std::string FrameLossRecord::summary() const {
    std::ostringstream text;
    text << '{';
    bool first = true;
    for (const auto& [type, stats] : stats_) {
        const auto name = enums::tryToString(static_cast<DataType>(type));
        text << (first ? "" : ", ") << '"' << (name ? *name : "unknownType") << "\": {"
             << "\"startID\": " << stats.startId << ", \"finishID\": " << stats.finishId
             << ", \"startTimeNanosec\": " << stats.startTime
             << ", \"finishTimeNanosec\": " << stats.finishTime
             << ", \"lossIDs\": " << lossText(stats.losses) << '}';
        first = false;
    }
    text << '}';
    return text.str();
}

} // namespace qov::wifi
