/*
 * Judges clips by frame times in nanoseconds, returning the first broken rule as text and an empty
 * string when none is. A frozen clip is checked against the frames held. A recording is checked
 * through one ordered list of witnesses by two independent functions, one for when it ended and
 * one for what its clip spans, so a full verdict needs both.
 */
#include "tools/approot/tests/InterleaveClip.h"

#include <algorithm>

namespace qov::approot::interleave {

namespace {

std::string msText(std::int64_t ns) {
    return std::to_string(ns / 1000000) + " ms";
}

} // namespace

std::string frozenClipFault(const std::vector<std::int64_t>& held, std::int64_t first,
                            std::int64_t last, std::int64_t clipNs) {
    if (held.empty()) {
        return "a clip of a cine that held no frame";
    }
    const auto at = std::find(held.begin(), held.end(), first);
    if (at == held.end() || std::find(held.begin(), held.end(), last) == held.end()) {
        return "frames the cine did not hold at the tap";
    }
    if (last != held.back()) {
        return "a clip that does not end on the cine's newest frame " + std::to_string(held.back());
    }
    const std::int64_t span = held.back() - held.front();
    // Frames from 30 to 600 ms span 570 ms, short of a 1000 ms clip even with the slack, so the
    // clip must start at 30 ms.
    if (span + clipSlackNs < clipNs) {
        return first == held.front() ? std::string()
                                     : "a clip that leaves out frames of the " + msText(span) +
                                           " the cine held, under the clip length";
    }
    // The clip length reaches back to `reach`: the clip starts at a frame next to it, one of
    // the two around the gap it falls in, wherever a wider gap lies.
    const std::int64_t reach = last - clipNs;
    // With frames every 30 ms up to 3000 ms and a 1000 ms clip, `reach` is 2000 ms. A start at
    // 2010 fits, as 1980 lies before the gap and 2040 past it; 2490 fails on its previous frame,
    // 1020 on its next. The end checks come first so that no neighbour outside `held` is read.
    const bool afterPrevious = at == held.begin() || *(at - 1) <= reach + clipSlackNs;
    const bool beforeNext = at + 1 == held.end() || *(at + 1) > reach - clipSlackNs;
    if ((afterPrevious && beforeNext) || (span <= clipNs + clipSlackNs && first == held.front())) {
        return std::string();
    }
    // On ascending times at most one of the two conditions fails, so `afterPrevious` alone tells
    // the side.
    return "a clip of " + msText(last - first) + ", not the clip length: it starts at " +
           std::to_string(first) + (afterPrevious ? ", before" : ", after") +
           " the gap the clip length reaches back to (" + std::to_string(reach) + ")";
}

// Successive copies overlap, so the result may repeat times and is not sorted.
std::vector<std::int64_t> recordedFrames(const std::vector<RecordingWitness>& witnesses) {
    std::vector<std::int64_t> frames;
    for (const RecordingWitness& witness : witnesses) {
        if (witness.running) {
            frames.insert(frames.end(), witness.held.begin(), witness.held.end());
        }
    }
    return frames;
}

std::string recordingEndFault(const std::vector<RecordingWitness>& witnesses) {
    for (const RecordingWitness& witness : witnesses) {
        if (witness.afterStop && witness.running) {
            return "a recording that ran on behind the tap that stopped it";
        }
        if (witness.unended && !witness.running) {
            return "a recording that ended with nothing to end it";
        }
    }
    return std::string();
}

std::string recordingFault(std::int64_t newestAtStart,
                           const std::vector<RecordingWitness>& witnesses, std::int64_t first,
                           std::int64_t last) {
    if (first <= newestAtStart) {
        return "a recording that holds frames the cine held as it began (from " +
               std::to_string(first) + ", the newest then " + std::to_string(newestAtStart) + ")";
    }
    const std::vector<std::int64_t> recorded = recordedFrames(witnesses);
    if (!recorded.empty()) {
        // Only the two ends are compared; `recorded` is unsorted, hence the search for both.
        const auto [low, high] = std::minmax_element(recorded.begin(), recorded.end());
        if (first > *low || last < *high) {
            return "a recording from " + std::to_string(first) + " to " + std::to_string(last) +
                   " that leaves out frames the cine held while it recorded (" +
                   std::to_string(*low) + " to " + std::to_string(*high) + ")";
        }
    }
    // Done after its end, a witness still holds the clip's last frame, or only newer frames
    // (the cine emptied or trimmed since); after a witness found the cine empty, only newer.
    bool emptied = false;
    // Without a witness that found the recording ended, the loop is skipped and the clip's end is
    // not bounded.
    for (auto witness = std::find_if(witnesses.begin(), witnesses.end(),
                                     [](const RecordingWitness& w) { return !w.running; });
         witness != witnesses.end(); ++witness) {
        if (witness->held.empty()) {
            emptied = true;
            continue;
        }
        const auto [low, high] = std::minmax_element(witness->held.begin(), witness->held.end());
        const bool kept =
            std::find(witness->held.begin(), witness->held.end(), last) != witness->held.end();
        // Frames held from 1800 ms on allow a clip ending at 1500. One ending at 1800 passes only
        // if no earlier witness found the cine empty, since frames seen after that came after the
        // end.
        if (last < *low || (!emptied && kept)) {
            continue;
        }
        return "a recording to " + std::to_string(last) + ", past its end: once it had ended" +
               (emptied ? " and the cine emptied" : "") + ", the cine held frames from " +
               std::to_string(*low) + " to " + std::to_string(*high);
    }
    return std::string();
}

} // namespace qov::approot::interleave
