/*
 * Keeps a sliding window of frames and derives two percentages from it. The mean frame interval,
 * taken from the scanner's clock and the frame ids, is the yardstick for both: how many frames
 * were due by now, and how far the receive gaps stray from it. add trims the window by scanner
 * time, compute by receive time.
 */
#include "gui/wifi/LinkWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qov::wifi {

namespace {

constexpr double intMin = std::numeric_limits<std::int32_t>::min();
constexpr double intMax = std::numeric_limits<std::int32_t>::max();

/// Halves away from zero, then the fraction dropped.
double nearest(double value) {
    return std::trunc(value > 0 ? value + 0.5 : value - 0.5);
}

int percent(double value) {
    return static_cast<int>(std::clamp(value, 0.0, 100.0));
}

} // namespace

void LinkWindow::add(const LinkSample& sample) {
    if (!samples_.empty() && samples_.back().frameId >= sample.frameId) {
        samples_.clear();
    }
    samples_.push_back(sample);
    // Compared before subtracting, since an unsigned difference would wrap if the scanner's time
    // ran backwards.
    while (samples_.back().scannerTime > samples_.front().scannerTime &&
           samples_.back().scannerTime - samples_.front().scannerTime > span) {
        samples_.pop_front();
    }
}

LinkFigures LinkWindow::compute(std::uint64_t now) {
    if (samples_.size() < 2) {
        return {};
    }
    // Two samples stay however old they are, so a stalled stream is still measured and its figures
    // drop as time passes.
    while (samples_.size() > 2 && now > samples_.front().receiveTime &&
           now - samples_.front().receiveTime > span) {
        samples_.pop_front();
    }
    const LinkSample& first = samples_.front();
    const LinkSample& last = samples_.back();
    // Without time passing on the scanner's clock there is no frame interval to measure.
    if (last.scannerTime <= first.scannerTime) {
        return {};
    }
    const auto n = static_cast<double>(samples_.size());
    // The divisor is at least 1 because add restarts the window when ids do not increase. Ids 10
    // to 14 over 200 ms give 50 ms.
    const double interval =
        static_cast<double>(last.scannerTime - first.scannerTime) /
        static_cast<double>(std::int64_t{last.frameId} - std::int64_t{first.frameId});
    const auto since = [now](std::uint64_t time) {
        return static_cast<double>(now) - static_cast<double>(time);
    };

    LinkFigures figures;
    figures.measured = true;
    // With a 50 ms interval and 500 ms since the first frame, 10 frames were due, so 5 samples
    // give 50.
    const double frames = nearest(n * 100.0 / (since(first.receiveTime) / interval));
    if (!(frames >= intMin)) {
        figures.framePercent = 0; // also NaN
    } else if (frames > intMax) {
        figures.framePercent = 100;
    } else {
        figures.framePercent = percent(frames);
    }

    double deviation = 0.0;
    for (auto it = samples_.begin() + 1; it != samples_.end(); ++it) {
        const double gap = static_cast<double>(it->receiveTime) -
                           static_cast<double>((it - 1)->receiveTime) - interval;
        deviation += gap * gap;
    }
    double count = n - 1;
    const double overdue = since(last.receiveTime) - interval;
    // A next frame that is late already counts as one more gap, so quality falls before it
    // arrives.
    if (overdue > 0) {
        deviation += overdue * overdue;
        count = n;
    }
    // The mean squared deviation relative to the squared interval: gaps all 25 ms off a 50 ms
    // interval give 25, hence a quality of 75.
    const double delay = nearest(deviation * 100.0 / (interval * interval * count));
    figures.qualityPercent = delay >= intMin && delay <= intMax ? percent(100.0 - delay) : 0;
    return figures;
}

} // namespace qov::wifi
