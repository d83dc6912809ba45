/*
 * Turns time-ordered spectral images into one list of line runs and cuts windows out of it.
 * Assembly first groups images whose hardware ids and time stamps advance in step into segments
 * and averages the jitter of their stamps. It then walks the segments, adding empty runs for gaps
 * and trimming earlier lines on overlaps. A cursor from advanceSpectralRuns can serve as the
 * exclusive end of a window for spectralRunWindow. Line count and line period come from the first
 * image and are applied to all.
 */
#include "core/patient/SpectralRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qov {

namespace {

/// Nearest whole quotient, halves away from zero.
std::int64_t nearestQuotient(std::int64_t x, std::int64_t y) {
    // Half the divisor is added before the truncating division: 6 / 4 becomes 8 / 4 = 2, and -6 /
    // 4 becomes -8 / 4 = -2. y must be positive.
    return (x >= 0 ? x + y / 2 : x - y / 2) / y;
}

// Images from begin up to, but not including, end that keep one line clock; start is the fitted
// time of the first of them.
struct Segment {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int64_t start = 0; ///< ns
};

} // namespace

bool operator==(const SpectralRun& a, const SpectralRun& b) {
    return a.image == b.image && a.firstLine == b.firstLine && a.lineCount == b.lineCount;
}

SpectralRuns assembleSpectralRuns(const std::vector<Image>& images) {
    SpectralRuns runs;
    if (images.empty()) {
        return runs;
    }
    const ImageInfo& info = images.front().info();
    if (!info.spectral) {
        throw std::runtime_error("First image of the range contains no spectral info");
    }
    const std::int32_t lines = static_cast<std::int32_t>(info.size.numberOfLines);
    const std::uint32_t period32 = info.spectral->lrp * 1000u;
    if (lines <= 0 || period32 == 0) {
        throw std::runtime_error("First image of the range has a line period or line count of 0");
    }
    const std::int64_t period = period32;
    auto time = [&](std::size_t i) { return static_cast<std::int64_t>(images[i].time()); };

    // Offsets from the segment's first stamp are summed, not stamps, so the sum cannot overflow.
    std::vector<Segment> segments;
    std::size_t s = 0;
    std::int64_t offsetSum = 0;
    auto close = [&](std::size_t e) {
        // The segment's first image adds an offset of 0 but counts in the divisor: two images, the
        // second 0.2 ms late, move the start by 0.1 ms.
        const double mean = static_cast<double>(offsetSum) / static_cast<double>(e - s);
        const std::int64_t start = time(s) + static_cast<std::int64_t>(std::llround(mean));
        segments.push_back({s, e, start < 0 ? 0 : start});
    };
    for (std::size_t i = 1; i < images.size(); ++i) {
        // Unsigned arithmetic keeps the step right when the id wraps: from 4294967295 to 0 is a
        // step of 1, or 4 lines for images of 4 lines.
        const std::int32_t expected = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(images[i].hardwareId() - images[s].hardwareId()) *
            static_cast<std::uint32_t>(lines));
        const std::int64_t measured = nearestQuotient(time(i) - time(s), period);
        // A difference of one line passes as jitter; from two lines on, the image opens a new
        // segment.
        if (std::llabs(expected - measured) < 2) {
            offsetSum += time(i) - static_cast<std::int64_t>(expected) * period - time(s);
        } else {
            close(i);
            s = i;
            offsetSum = 0;
        }
    }
    close(images.size());

    std::int64_t g = segments.front().start;
    for (const Segment& segment : segments) {
        // p is the next free line, counted from this segment's start, and g the time at which the
        // lines placed so far end. If the segment starts 3 periods after g, p is -3, so its first
        // image, with target 0, gets w = 3 empty lines before it.
        std::int64_t p = -nearestQuotient(segment.start - g, period);
        for (std::size_t i = segment.begin; i < segment.end; ++i) {
            const std::int64_t offset = nearestQuotient(time(i) - segment.start, period);
            // Snapping to whole images keeps a stamp that is one line off from causing a gap: with
            // 4 lines per image, offset 9 becomes target 8.
            const std::int64_t target = nearestQuotient(offset, lines) * lines;
            const std::int64_t w = target - p;
            if (w >= 1) {
                runs.push_back({boost::none, 0, static_cast<std::int32_t>(w)});
            }
            // An overlap is cut from the end of the runs already placed, empty ones included, so
            // the newer image stays whole. With w = -6 and runs of 4 lines, the last run goes and
            // the one before keeps 2.
            for (std::int64_t remove = -w; remove > 0 && !runs.empty();) {
                SpectralRun& last = runs.back();
                const std::int64_t take = std::min<std::int64_t>(last.lineCount, remove);
                last.lineCount -= static_cast<std::int32_t>(take);
                remove -= take;
                if (last.lineCount <= 0) {
                    runs.pop_back();
                }
            }
            runs.push_back({ImageMatch(images[i].hardwareId(), images[i].time()), 0, lines});
            p += lines + w;
        }
        g = segment.start + p * period;
    }
    return runs;
}

RunCursor advanceSpectralRuns(int run, int offset, const SpectralRuns& runs, int lines) {
    const int size = static_cast<int>(runs.size());
    int sum = 0;
    // Past the last run the cursor stops at (size, 0); a negative run comes back unchanged.
    while (run >= 0 && run < size && sum < lines) {
        const int step = std::min(lines - sum, runs[run].lineCount - offset);
        if (offset + step >= runs[run].lineCount) {
            ++run;
            offset = 0;
        } else {
            offset += step;
        }
        sum += step;
    }
    return {run, offset};
}

SpectralRuns spectralRunWindow(int startRun, int startOffset, int endRun, int endOffset,
                               int leading, const SpectralRuns& runs, int window) {
    const int size = static_cast<int>(runs.size());
    auto inside = [size](int i) { return i >= 0 && i < size; };
    SpectralRuns out;
    if (leading >= 1) {
        out.push_back({boost::none, 0, leading});
    }
    if (inside(startRun)) {
        const SpectralRun& first = runs[startRun];
        // The end offset is exclusive, so a window within one run takes endOffset - startOffset
        // lines.
        const int count = (startRun == endRun ? endOffset : first.lineCount) - startOffset;
        out.push_back({first.image, first.firstLine + startOffset, count});
    }
    for (int i = std::max(startRun + 1, 0); i < endRun && i < size; ++i) {
        out.push_back(runs[i]);
    }
    // An end offset of 0 means that the end run adds no lines.
    if (endRun > startRun && endOffset >= 1 && inside(endRun)) {
        out.push_back({runs[endRun].image, runs[endRun].firstLine, endOffset});
    }
    std::int64_t sum = 0;
    for (const SpectralRun& run : out) {
        sum += run.lineCount;
    }
    if (sum < window) {
        out.push_back({boost::none, 0, static_cast<std::int32_t>(window - sum)});
    } else if (sum > window) {
        throw std::runtime_error("Added too many lines: " + std::to_string(sum) + " > " +
                                 std::to_string(window));
    }
    return out;
}

} // namespace qov
