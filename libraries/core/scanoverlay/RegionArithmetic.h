#pragma once

// Placing and constraining the regions an operator moves over an image: the colour box,
// the pulsed-wave gate and their drags and resizes, in lines and samples. Worked in signed
// 64-bit integers and clamped into the region's fields, so no count ever wraps.

#include "core/enums/types/ProbeEnums.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"

#include <QPointF>

#include <cstdint>
#include <utility>

namespace qov {
struct Probe;
}

namespace qov::prescan {

/// The middle half of `lines`: its first and last line.
std::uint32_t defaultStartLine(std::int64_t lines);
std::uint32_t defaultEndLine(std::int64_t lines);

/// Colour box width in lines: a quarter when all lines start from nearly one element,
/// otherwise half (linear) or a third (curved).
std::int64_t defaultBoxLines(probe::Type type, const Metrics& metrics);

/// A centred box of the default width, its height the larger of the minimum and half the
/// maximum, moved sideways along a steered line, then constrained.
ROI defaultColorBox(const Probe& probe, const Metrics& metrics, std::int64_t minHeight,
                    std::int64_t maxHeight, std::int64_t samples, double steer);

/// At least a quarter and at most three quarters of the lines wide, `minHeight` to
/// `maxHeight` samples high, inside `samples`.
ROI constrainColorBox(std::int64_t startLine, std::int64_t endLine, std::int64_t startSample,
                      std::int64_t endSample, const Metrics& metrics, std::int64_t minHeight,
                      std::int64_t maxHeight, std::int64_t samples);

/// A gate of `size` samples on one line, inside the grid.
ROI gateRegion(std::int64_t lines, std::int64_t samples, std::int64_t line,
               std::int64_t startSample, std::int64_t size);

/// `roi` dragged by (to − from) lines and samples, its size kept. `out` becomes true when
/// the region was held at its deepest position (other than 0); it is never reset.
ROI moveRegion(std::int64_t lines, std::int64_t samples, const ROI& roi, const QPointF& from,
               const QPointF& to, bool& out);

/// The span [start, end] grown or shrunk by `delta`: symmetrically between the sizes `min`
/// and `max` within 0 … count − 1, then the rest on one side (1 moves the start, 0 the end).
std::pair<std::int64_t, std::int64_t> resizeSpan(std::int64_t start, std::int64_t end,
                                                 std::int64_t min, std::int64_t max,
                                                 std::int64_t count, int side, double delta);

/// `roi` resized by dragging `handle` from `from` to `to`: lines between a quarter and three
/// quarters of the metrics' lines, samples between the depths `minDepth` and `maxDepth` cm.
ROI resizeRegion(const Metrics& metrics, const Probe& probe, bool flip, std::int64_t samples,
                 const ROI& roi, const QPointF& from, const QPointF& to, int handle,
                 double minDepth, double maxDepth);

/// Whether dragging `handle` moves the start line: handles 0 and 2 do on an unflipped
/// image, 1 and 3 on a flipped one.
bool handleMovesStart(bool flip, int handle);

} // namespace qov::prescan
