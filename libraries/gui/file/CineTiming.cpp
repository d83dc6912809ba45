#include "gui/file/CineTiming.h"

#include <algorithm>

namespace qov::file {

namespace {
constexpr std::uint64_t shortestPeriod = 16666666;
constexpr std::uint64_t longestPeriod = 1000000000;
constexpr double nanosecondsPerSecond = 1e9;
} // namespace

CineTiming cineTiming(const std::vector<std::uint64_t>& stamps) {
    std::uint64_t candidate = 0;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const std::uint64_t gap = stamps[i] - stamps[i - 1];
        if (candidate == 0 || gap < candidate) {
            candidate = gap;
        }
    }
    CineTiming t;
    // Bounded above too, so that images far apart still give a rate of at least 1.
    t.period = std::clamp(candidate, shortestPeriod, longestPeriod);
    t.rate = static_cast<unsigned>(nanosecondsPerSecond / static_cast<double>(t.period));
    return t;
}

void sampleFrames(const std::vector<std::uint64_t>& stamps, const CineTiming& timing,
                  const std::function<bool(std::size_t)>& frame) {
    if (stamps.empty() || timing.rate == 0) {
        return;
    }
    const std::size_t last = stamps.size() - 1;
    const double end = static_cast<double>(stamps[last]) + static_cast<double>(timing.period / 2);
    // Every image before `from` lies before the previous frame time, so before this one.
    std::size_t from = 0;
    for (std::uint64_t k = 0;; ++k) {
        const double t = static_cast<double>(k) * nanosecondsPerSecond / timing.rate;
        if (t > end) {
            return;
        }
        while (from <= last && static_cast<double>(stamps[from]) < t) {
            ++from;
        }
        // The first image at t or later, or the one before it when that lies nearer.
        const std::size_t q = from;
        std::size_t chosen = last;
        if (q <= last) {
            chosen = q;
            if (q > 0 &&
                t - static_cast<double>(stamps[q - 1]) < static_cast<double>(stamps[q]) - t) {
                chosen = q - 1;
            }
        }
        if (!frame(chosen)) {
            return;
        }
    }
}

QStringList frameDurations(const std::vector<process::CaptureImage>& images) {
    QStringList out;
    for (std::size_t i = 1; i < images.size(); ++i) {
        // Taken as a signed gap, so that an image stamped earlier than its predecessor
        // gives a negative duration rather than a wrapped one.
        const auto gap = static_cast<std::int64_t>(images[i].timeOffset - images[i - 1].timeOffset);
        out << QString::number(static_cast<double>(gap) / 1000000.0, 'f', 6);
    }
    return out;
}

} // namespace qov::file
