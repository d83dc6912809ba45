/*
 * Places the ticks and end labels of depth, velocity and time scales in picture pixels, and draws
 * a label. Each calculation finds the pixels per scale unit, chooses a step from how much of the
 * scale a tenth of the overlay unit covers, and sorts the multiples of that step into tick lists
 * by size. Results go to output arguments that are emptied first, so unusable input leaves no old
 * ticks or labels behind. Positions are computed unflipped; drawScaleLabel applies a vertical flip
 * itself.
 */
#include "gui/process/overlay/ScaleTicks.h"

#include "gui/process/overlay/OverlayUnit.h"

#include "core/equationq/QuantityText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qov::process {

namespace {

double nearest(double value) {
    return std::round(value);
}

/// Multiples of `step` from `first` to `last`, or none when there would be more than
/// `pixels` of them.
std::vector<double> steps(double first, double last, double step, double pixels) {
    std::vector<double> values;
    // Written as a negated comparison so that a NaN step is refused too.
    if (!(step > 0) || !std::isfinite(first) || !std::isfinite(last) || last < first) {
        return values;
    }
    // Both ends count: 20 to 50 in steps of 10 makes 4.
    const double count = std::floor((last - first) / step) + 1;
    if (!(count <= std::max(pixels, 0.0))) {
        return values;
    }
    values.reserve(static_cast<std::size_t>(count));
    // The small tolerance keeps the last multiple when repeated addition has drifted slightly
    // above it.
    for (double r = first; r <= last + 1e-9; r += step) {
        values.push_back(r);
    }
    return values;
}

bool divisible(double value, int by) {
    // Rounded first, so a multiple that picked up a tiny error while being summed still divides
    // evenly.
    return std::fmod(std::abs(nearest(value)), by) == 0.0;
}

} // namespace

void calcDepthTicks(Ticks& small, Ticks& medium, Ticks& large, boost::optional<ScaleLabel>& top,
                    boost::optional<ScaleLabel>& bottom, const DepthView& view, double unit,
                    double height, double imagingDepth) {
    small.clear();
    medium.clear();
    large.clear();
    top = boost::none;
    bottom = boost::none;
    if (!(view.pixelSize > 0)) {
        return;
    }
    // From here depths are in mm, converted from µm; labels divide by 10 to show cm.
    const double y0 = view.originY * 0.001;
    // A view that begins above depth 0 starts its scale at 0.
    const double g = nearest(std::max(view.originY, 0.0) * 0.001);
    const double h = nearest(imagingDepth * 0.001);
    const double l = std::max(1.0, nearest(unit / 10.0));
    const double k = 1000.0 / view.pixelSize;
    // With unit 50, l is 5 pixels. At 100 µm per pixel k is 10 pixels per mm, so l covers 0.5 mm
    // and the step is 10 mm; at 20 µm it covers 0.1 mm and the step is 1 mm.
    const double m = l / k > 1.5 ? 50 : (l / k > 0.3 ? 10 : 1);
    // No top label when the scale starts at depth 0.
    if (g > 0) {
        top = ScaleLabel{k * (g - y0), Quantity(g / 10.0, UnitType::cm)};
    }
    const double b = nearest(y0 + height / k);
    // The label stands at the picture's lower edge or at the imaging depth, whichever is
    // shallower.
    const double shown = std::min(b, h);
    bottom = ScaleLabel{k * (shown - y0), Quantity(shown / 10.0, UnitType::cm)};
    // Starts at the first multiple not above the view: from 12 mm with step 10 it is 20 mm.
    for (const double r : steps(std::ceil(g / m) * m, h, m, height)) {
        const double y = k * (r - y0);
        // Tested before 10, because each multiple of 50 is also one of 10.
        if (divisible(r, 50)) {
            large.push_back(y);
        } else if (!divisible(r, 10)) {
            small.push_back(y);
        } else {
            medium.push_back(y);
        }
    }
}

void calcVelocityTicks(Ticks& small, Ticks& medium, Ticks& large, boost::optional<ScaleLabel>& low,
                       boost::optional<ScaleLabel>& high, double& baseline, const GateInfo& gate,
                       double unit, double height) {
    small.clear();
    medium.clear();
    large.clear();
    low = boost::none;
    high = boost::none;
    const double top = gate.top.valueIn(UnitType::cmPerS);
    const double bottom = gate.bottom.valueIn(UnitType::cmPerS);
    // Makes hi the larger value whichever way the gate runs, so the code below handles one
    // direction. Labels multiply by s again to show the real sign: top -40 and bottom 60 become hi
    // 40 and lo -60, and the upper label still reads -40.
    const double s = bottom < top ? 1.0 : -1.0;
    const double hi = s * top;
    const double lo = s * bottom;
    const double v = (hi - lo) / height;
    // An empty or invalid range has no scale, so the baseline goes to the lower edge and no labels
    // are made.
    if (!(v > 0) || !std::isfinite(v)) {
        baseline = height;
        return;
    }
    const double l = std::max(1.0, nearest(unit / 10.0));
    // The position of velocity 0: from 60 down to -40 over 400 pixels v is 0.25, which puts the
    // baseline at 400 - 160 = 240.
    baseline = height + lo / v;
    const auto at = [&](double w) { return height - (w - lo) / v; };
    const double o = v * l > 3 ? 50 : (v * l > 1 ? 10 : 5);
    // Keeps the label inside the shown range: for lo = -37.4 and step 10 the multiple is -40, but
    // the label takes -37.
    const double lowValue = std::max(o * std::floor(lo / o), nearest(lo));
    const double highValue = std::min(nearest(hi), o * std::ceil(hi / o));
    low = ScaleLabel{at(lowValue), Quantity(s * lowValue, UnitType::cmPerS)};
    high = ScaleLabel{at(highValue), Quantity(s * highValue, UnitType::cmPerS)};
    for (const double r : steps(o * std::floor(lo / o), o * std::ceil(hi / o), o, height)) {
        const double y = at(r);
        if (divisible(r, 50)) {
            large.push_back(y);
        } else if (divisible(r, 10)) {
            medium.push_back(y);
        } else {
            small.push_back(y);
        }
    }
}

void calcTimeTicks(Ticks& small, Ticks& large, const SpectralView& view, double unit,
                   double width) {
    small.clear();
    large.clear();
    // Time is counted in steps of 100 of the view's own unit, for the start and the scale alike.
    const double d = view.start * 0.01;
    const double f = nearest(d);
    const double c = 1.0 / (view.perPixel * 0.01);
    // Also catches a perPixel of 0, which makes c infinite.
    if (!(c > 0) || !std::isfinite(c)) {
        return;
    }
    const double n = nearest(width / c);
    const double l = std::max(1.0, nearest(unit / 10.0));
    const double t = l / c > 0.3 ? 10 : 1;
    // With start 250, perPixel 4, width 500 and unit 50, d is 2.5, c is 25 and the step is 1.
    // Ticks run from 3 to 23, the first at 25 × 0.5 = 12.5 pixels, and 10 and 20 are large.
    for (const double m : steps(std::ceil(f / t) * t, f + n, t, width)) {
        (divisible(m, 10) ? large : small).push_back(c * (m - d));
    }
}

void drawScaleLabel(QPainter& painter, const boost::optional<ScaleLabel>& label, bool rightSide,
                    const QSize& size, unsigned flip, double unit) {
    if (!label) {
        return;
    }
    const double height = size.height();
    // Only the position is mirrored, so the text stays readable; a left-right flip does not matter
    // here, as rightSide decides the side.
    double y = (flip == 2 || flip == 3) ? height - label->y : label->y;
    const QString text = localizedQuantityText(label->value, 'g', 6);
    painter.setPen(Qt::white);
    const QRectF bounds = painter.boundingRect(QRectF(0, 0, size.width() - 1, size.height() - 1),
                                               Qt::AlignCenter, text);
    const double th = bounds.height();
    const double tw = bounds.width();
    const double r = th / 2.0;
    // y is the box's top edge. In a picture 400 high with a text height of 16 it is held to 376,
    // so the box of 24 ends at the border. If the box is taller than the picture, the top edge
    // wins.
    y = std::max(0.0, std::min(y, height - th - r));
    // Leaves two thirds of the unit free at the chosen side, 20 pixels for a unit of 30.
    const double x = rightSide ? size.width() - 2.0 * unit / 3.0 - tw - r : 2.0 * unit / 3.0;
    const QRectF box(x, y, tw + r, th + r);
    painter.setBrush(QColor(0, 0, 0, 127));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(box, r / 2.0, r / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace qov::process
