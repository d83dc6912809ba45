/*
 * Sorts the frames of a finished tally into drawn and lost, and reads quantiles from sorted lists.
 */
#include "bench/live/Tally.h"

#include <algorithm>
#include <cmath>

namespace qov::livebench {

Counts count(const Tally& tally) {
    Counts c;
    c.sent = tally.sent.size();
    for (std::size_t i = 0; i < c.sent; ++i) {
        if (tally.drawn[i] != 0) {
            ++c.drawn;
            c.lags.push_back(static_cast<double>(tally.drawn[i] - tally.sent[i]));
        } else if (tally.reached[i]) {
            ++c.lostOutpaced;
        } else {
            ++c.lostOnTheWay;
        }
    }
    std::size_t newest = 0;
    bool any = false;
    for (const std::size_t frame : tally.drawOrder) {
        // The draw order 0, 2, 1, 3 gives one late frame: 1 follows 2, and newest stays 2 until 3.
        if (any && frame < newest) {
            ++c.late;
        }
        newest = any ? std::max(newest, frame) : frame;
        any = true;
    }
    std::sort(c.lags.begin(), c.lags.end());
    return c;
}

double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) {
        return 0;
    }
    // Takes the nearest rank without interpolating: of 10 values, q = 0.5 gives rank 5, index 4,
    // so median returns the lower middle value.
    const auto at = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, at == 0 ? 0 : at - 1)];
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return quantile(values, 0.5);
}

} // namespace qov::livebench
