/*
 * Turns the record of one tap into the tail of a failure message, or an empty string when the
 * answer stands. A still is settled in its own branch and never reaches the movie checks. A movie
 * tap passes through them in order: nothing asked, a step on a frozen cine, then a recording, and
 * the first that matches gives the text.
 */
#include "tools/approot/tests/InterleaveAnswer.h"

#include <algorithm>

namespace qov::approot::interleave {

namespace {

bool holds(const std::vector<std::int64_t>& times, std::int64_t time) {
    return std::find(times.begin(), times.end(), time) != times.end();
}

} // namespace

std::string noImagesFault(const NoImagesTap& tap) {
    const std::string over = "over frame " + std::to_string(tap.shown);
    if (tap.still) {
        // Its step (a still of a frozen cine), or else a fetch beside its own, held the frame.
        const std::vector<std::int64_t>& found = tap.asked ? tap.held : tap.fetched;
        // The match is on the exact time: 930 ms among 900, 930 and 960 is a fault, 990 ms is not.
        if (tap.shown > 0 && holds(found, tap.shown)) {
            return over + " while the cine held " + std::to_string(found.size()) +
                   " frames, the one on the screen among them, where its " +
                   (tap.asked ? "step" : "fetch") + " took them";
        }
        return std::string();
    }
    if (!tap.asked) {
        return tap.shown > 0 && tap.offered ? over + ", the movie tap offered, without asking " +
                                                  "the cine for a clip or a recording"
                                            : std::string();
    }
    if (tap.frozenStep && !tap.held.empty()) {
        return "while its step found the cine frozen holding " + std::to_string(tap.held.size()) +
               " frames";
    }
    if (tap.recording && !tap.recorded.empty()) {
        return "for a recording while the cine held " + std::to_string(tap.recorded.size()) +
               " frames it recorded";
    }
    return std::string();
}

} // namespace qov::approot::interleave
