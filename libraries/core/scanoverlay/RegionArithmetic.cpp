/*
 * Computes where regions land when they are created, moved or resized, as inclusive line and
 * sample bounds. Default boxes go through constrainColorBox, and resizes treat lines and samples
 * as two separate spans in resizeSpan. Drag distances are rounded by round32 before they join the
 * 64-bit arithmetic, and roiOf finally narrows the results to the region's unsigned fields.
 * Intermediate values may therefore be negative, for example on an empty grid.
 */
#include "core/scanoverlay/RegionArithmetic.h"

#include "core/probe/Probe.h"
#include "core/scanoverlay/RoiShapes.h"
#include "core/table/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qov::prescan {

namespace {

using I = std::int64_t;

/// lo below lo, else hi above hi, else v: for an empty range a value above it takes hi.
I clamp(I v, I lo, I hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Negative values become 0 and values above the 32-bit maximum become that maximum, where a plain
// cast would wrap.
std::uint32_t field(I v) {
    return static_cast<std::uint32_t>(clamp(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

ROI roiOf(I startLine, I endLine, I startSample, I endSample) {
    return {field(startLine), field(endLine), field(startSample), field(endSample)};
}

/// Half away from zero, saturated to the 32-bit range.
I round32(double x) {
    return table::roundSaturated<std::int32_t>(x);
}

// Three quarters of the lines, rounded, less one: 128 lines give 386 / 4 - 1 = 95, and no lines
// give -1. It serves both as the default last line and as the largest end minus start of a box.
I endLineOf(I lines) {
    return (3 * lines + 2) / 4 - 1;
}

} // namespace

std::uint32_t defaultStartLine(I lines) {
    return field(lines / 4);
}

std::uint32_t defaultEndLine(I lines) {
    return field(std::max<I>(0, endLineOf(lines)));
}

I defaultBoxLines(probe::Type type, const Metrics& metrics) {
    const I lines = metrics.lineDensity;
    if (std::abs(metrics.lastElement - metrics.firstElement) < 2) {
        return lines >> 2;
    }
    return type == probe::Type::linear ? lines / 2 : lines / 3;
}

ROI defaultColorBox(const Probe& probe, const Metrics& metrics, I minHeight, I maxHeight, I samples,
                    double steer) {
    const I lines = metrics.lineDensity;
    // For 1300 samples with heights 100 to 800, the height is 400 and the box runs from sample 450
    // to 850.
    const I height = std::max(minHeight, maxHeight / 2);
    const I startSample = (samples - height) / 2;
    const I endSample = startSample + height;
    const I width = defaultBoxLines(probe.geometry.type, metrics);
    I startLine = (lines - width) / 2;
    I endLine = startLine + width;
    if (steer != 0.0) {
        const I shift = round32(
            probe.geometry.steeredLineOffset(metrics, static_cast<double>(endSample / 2), steer));
        // Each edge is clamped on its own, so the box can narrow at the border. On 128 lines, 32
        // to 96 shifted by 100 becomes 127 to 127, which constrainColorBox widens to 95 to 127.
        startLine = clamp(startLine + shift, 0, lines - 1);
        endLine = clamp(endLine + shift, 0, lines - 1);
    }
    return constrainColorBox(startLine, endLine, startSample, endSample, metrics, minHeight,
                             maxHeight, samples);
}

ROI constrainColorBox(I startLine, I endLine, I startSample, I endSample, const Metrics& metrics,
                      I minHeight, I maxHeight, I samples) {
    const I lines = metrics.lineDensity;
    const I q = lines / 4;
    // The start is settled first because the end's limits depend on it. On 128 lines it stays
    // within 0 to 95, which leaves room for the minimum span of 32 lines; the samples follow the
    // same order.
    startLine = clamp(startLine, 0, lines - 1 - q);
    endLine = clamp(endLine, startLine + q, std::min(lines - 1, startLine + endLineOf(lines)));
    startSample = clamp(startSample, 0, samples - 1 - minHeight);
    endSample =
        clamp(endSample, startSample + minHeight, std::min(samples - 1, startSample + maxHeight));
    return roiOf(startLine, endLine, startSample, endSample);
}

ROI gateRegion(I lines, I samples, I line, I startSample, I size) {
    const I l = clamp(line, 0, lines - 1);
    // The start gives way to keep the size: 61 samples from 1290 in a grid of 1300 become 1239 to
    // 1299.
    const I s = clamp(startSample, 0, samples - size);
    return roiOf(l, l, s, s + size - 1);
}

ROI moveRegion(I lines, I samples, const ROI& roi, const QPointF& from, const QPointF& to,
               bool& out) {
    const I width = I{roi.endLine} - roi.startLine + 1;
    const I startLine = clamp(round32(roi.startLine + to.x() - from.x()), 0, lines - width);
    const I height = I{roi.endSample} - roi.startSample;
    const I deepest = samples - 1 - height;
    I startSample = round32(roi.startSample + to.y() - from.y());
    if (startSample > deepest) {
        startSample = deepest;
        out = out || deepest != 0;
    }
    // This comes after the deepest limit, which is negative for a region taller than the grid;
    // such a region starts at 0.
    startSample = std::max<I>(startSample, 0);
    return roiOf(startLine, startLine + width - 1, startSample, startSample + height);
}

std::pair<I, I> resizeSpan(I start, I end, I min, I max, I count, int side, double delta) {
    const I size = end - start;
    // Half the change that reaches the minimum size, negative when shrinking. Each end moves by h,
    // so a delta changes the span by up to twice its value.
    const I h0 = (min - size) / 2;
    const I h1 = std::min({(max - size) / 2, count - 1 - end, start});
    const I x = round32(delta);
    const I h = x < h0 ? h0 : std::min(h1, x);
    start -= h;
    end += h;
    // What the symmetric step could not take goes to one side. For 10 to 50 with sizes 32 to 95,
    // count 128, side 0 and delta 20, h stops at 10 and gives 0 to 60; the remaining 10 moves the
    // end to 70.
    const I rest = round32(delta - static_cast<double>(h));
    if (rest > 0) {
        if (side == 1) {
            start -= clamp(rest, 0, std::min(max - (end - start), start));
        } else {
            end += clamp(rest, 0, std::min(max - (end - start), count - 1 - end));
        }
    }
    return {start, end};
}

ROI resizeRegion(const Metrics& metrics, const Probe& probe, bool flip, I samples, const ROI& roi,
                 const QPointF& from, const QPointF& to, int handle, double minDepth,
                 double maxDepth) {
    const I lines = metrics.lineDensity;
    // A handle on the start line enlarges the region when dragged towards lower lines, so its
    // movement is negated: from x = 50 to 40 gives a delta of +10.
    const double sign = handleMovesStart(flip, handle) ? -1.0 : 1.0;
    const auto across = resizeSpan(roi.startLine, roi.endLine, lines / 4, endLineOf(lines), lines,
                                   1, (to.x() - from.x()) * sign);
    const auto down =
        resizeSpan(roi.startSample, roi.endSample, samplesForDepth(probe, metrics, minDepth),
                   samplesForDepth(probe, metrics, maxDepth), samples, 0, to.y() - from.y());
    return roiOf(across.first, across.second, down.first, down.second);
}

bool handleMovesStart(bool flip, int handle) {
    // The odd handles swap roles with the others when the image is flipped: unflipped, handle 0
    // compares false with true and moves the start, while handle 1 compares true with true and
    // does not.
    return (handle == 1 || handle == 3) != !flip;
}

} // namespace qov::prescan
