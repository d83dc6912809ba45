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
    if (span + clipSlackNs < clipNs) {
        return first == held.front() ? std::string()
                                     : "a clip that leaves out frames of the " + msText(span) +
                                           " the cine held, under the clip length";
    }
    // The clip length reaches back to `reach`: the clip starts at a frame next to it, one of
    // the two around the gap it falls in, wherever a wider gap lies.
    const std::int64_t reach = last - clipNs;
    const bool afterPrevious = at == held.begin() || *(at - 1) <= reach + clipSlackNs;
    const bool beforeNext = at + 1 == held.end() || *(at + 1) > reach - clipSlackNs;
    if ((afterPrevious && beforeNext) || (span <= clipNs + clipSlackNs && first == held.front())) {
        return std::string();
    }
    return "a clip of " + msText(last - first) + ", not the clip length: it starts at " +
           std::to_string(first) + (afterPrevious ? ", before" : ", after") +
           " the gap the clip length reaches back to (" + std::to_string(reach) + ")";
}

std::string recordingFault(std::int64_t newestAtStart, const std::vector<std::int64_t>& recorded,
                           std::int64_t first, std::int64_t last) {
    if (first <= newestAtStart) {
        return "a recording that holds frames the cine held as it began (from " +
               std::to_string(first) + ", the newest then " + std::to_string(newestAtStart) + ")";
    }
    if (recorded.empty()) {
        return std::string();
    }
    const auto [low, high] = std::minmax_element(recorded.begin(), recorded.end());
    if (first > *low || last < *high) {
        return "a recording from " + std::to_string(first) + " to " + std::to_string(last) +
               " that leaves out frames the cine held while it recorded (" + std::to_string(*low) +
               " to " + std::to_string(*high) + ")";
    }
    return std::string();
}

} // namespace qov::approot::interleave
