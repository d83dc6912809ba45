/*
 * Finds gaps in the frame ids of each data type and writes them as text. add compares each id with
 * the newest one that arrived in order and stores a gap as one run, so a long loss costs no more
 * memory than a short one. summary then prints each type's range and has lossText join adjacent
 * runs.
 */
#include "gui/wifi/FrameLossRecord.h"

#include "core/enums/Names.h"
#include "core/enums/types/ImageEnums.h"

#include <sstream>

namespace qov::wifi {

void FrameLossRecord::add(std::uint32_t type, std::uint32_t id, std::uint64_t time) {
    const auto found = entries_.lower_bound(type);
    if (found == entries_.end() || found->first != type) {
        // The first image of a type sets both the start and the finish, and no loss is assumed
        // before it.
        entries_.emplace_hint(found, type, Entry{{id, id, time, time, {}}, id, time});
        return;
    }
    Entry& entry = found->second;
    // Unsigned: nothing when the id is not past the next expected one.
    if (entry.lastId + 1 < id) {
        // Id 9 after id 5 stores the run {6, 8}.
        entry.stats.losses.push_back(LossRun{entry.lastId + 1, id - 1});
    }
    entry.stats.finishId = id;
    entry.stats.finishTime = time;
    // A late image moves the finish values but not the reference: after 5, 9, 7 the reference
    // stays 9, so 10 opens no new gap.
    if (entry.lastTime < time && entry.lastId < id) {
        entry.lastId = id;
        entry.lastTime = time;
    }
}

const FrameStats* FrameLossRecord::stats(std::uint32_t type) const {
    const auto found = entries_.find(type);
    return found != entries_.end() ? &found->second.stats : nullptr;
}

std::string lossText(const std::vector<LossRun>& runs) {
    std::ostringstream text;
    text << '[';
    bool any = false;
    bool open = false; // a run of two or more ids is being written
    // 64 bits wide, so that previous + 1 cannot wrap to 0 after the highest 32-bit id. The runs
    // {6, 8}, {9, 9}, {12, 12} come out as [6-9, 12].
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
    // The loop writes a run when the next one starts, so the last is still pending here; an empty
    // list gives [].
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
    for (const auto& [type, entry] : entries_) {
        const FrameStats& stats = entry.stats;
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
