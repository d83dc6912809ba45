/*
 * Derives the overlay unit from the capturing device's screen, carries it over to the output
 * picture's width, and builds functions that map physical points to picture pixels. Marks and
 * fonts take their size from that unit, so they keep their proportion to the picture at different
 * output sizes. calcScaling picks the mapping by context type; the B and colour mapping goes
 * through calcBColorView and then applies the context's flip. The returned functions hold copies
 * of what they need and stay usable after the context is gone.
 */
#include "gui/process/overlay/OverlayUnit.h"

#include "core/parameter/ViewTransform.h"

#include <QFont>
#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

namespace qov::process {

int nearestInt(double value) {
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value)) {
        return 0;
    }
    const double r = std::round(value);
    if (r >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (r <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(r);
}

double buttonHeight(double width, double height, double density) {
    const double m = std::min(width, height);
    // With a smaller side of 840 the result lies between 70 and 120: density 4 asks for 50 and
    // gets 70, density 8 gets 100, density 12 asks for 150 and gets 120.
    return std::max(m / 12.0, std::min(m / 7.0, density * 12.5));
}

std::array<double, 4> overlayUnitParts(const exam::Device& device) {
    const double m = std::min(device.screenWidth, device.screenHeight);
    const double base = std::min(m / 7.0, device.pixelsPerMM * 12.5);
    return {buttonHeight(device.screenWidth, device.screenHeight, device.pixelsPerMM), base,
            device.pixelsPerMM, m / 7.0};
}

std::pair<double, double> overlayUnit(const exam::Device& device) {
    const auto parts = overlayUnitParts(device);
    return {parts[0], parts[1]};
}

std::array<double, 4> overlayUnit(const exam::Device& device, double width, const QRect& viewport) {
    const auto parts = overlayUnitParts(device);
    // The right edge is inclusive, so edges 0 and 799 make a width of 800. An E of 60 then becomes
    // 30 on an output 400 wide.
    const double v = viewport.right() - viewport.left() + 1;
    return {parts[0] * width / v, v, width, parts[3]};
}

double pictureUnit(const exam::Context& context, const exam::Device& device, int pictureWidth) {
    const double v = context.viewport.width;
    // A context without a viewport width yields unit 0 instead of a division by zero.
    return v > 0 ? overlayUnitParts(device)[0] * pictureWidth / v : 0.0;
}

double dotDiameter(double unit) {
    return std::max(unit / 15.0, 1.0);
}

BView calcBColorView(const exam::Context& context, const exam::Device& device, const QSize& size) {
    BView view;
    // A negative extent is as empty as a zero one.
    Rect rect;
    // Clamped before the cast, because a negative value would wrap to a huge unsigned extent.
    rect.width = static_cast<std::uint32_t>(std::max(0, context.viewport.width));
    rect.height = static_cast<std::uint32_t>(std::max(0, context.viewport.height));
    const ScanConvert scan = parameter::viewportToScanConvert(rect, context.viewPort());
    view.originX = scan.originX;
    view.originY = scan.originY;
    view.width = scan.pixelSize * rect.width;
    view.height = scan.pixelSize * rect.height;
    view.size = size;
    view.unit = pictureUnit(context, device, size.width());
    // For an empty picture pixelSize stays 0.
    if (size.width() > 0 && size.height() > 0) {
        // One scale serves both axes; the smaller ratio is the finer one.
        view.pixelSize = std::min(view.width / size.width(), view.height / size.height());
    }
    view.corner = context.view && context.view->zoom > 100.0;
    return view;
}

QPointF flipPoint(const QPointF& point, unsigned flip, const QSizeF& size) {
    QPointF p = point;
    // Codes other than 1, 2 and 3 leave the point unchanged. On a picture 400 wide, x = 100
    // becomes 300, and flipping again restores it.
    if (flip == 1 || flip == 3) {
        p.setX(size.width() - p.x());
    }
    if (flip == 2 || flip == 3) {
        p.setY(size.height() - p.y());
    }
    return p;
}

QLineF flipLine(const QLineF& line, unsigned flip, const QSizeF& size) {
    return QLineF(flipPoint(line.p1(), flip, size), flipPoint(line.p2(), flip, size));
}

Scaling calcBColorScaling(const exam::Context& context, const exam::Device& device,
                          const QSize& size) {
    const BView view = calcBColorView(context, device, size);
    const auto flip = static_cast<unsigned>(context.flip());
    return [view, flip](const measure::PhysicalPoint& point) {
        // With an origin at 1000 µm and 20 µm per pixel, a point at 5000 µm lands on pixel 200.
        const QPointF p((point.x.valueIn(UnitType::um) - view.originX) / view.pixelSize,
                        (point.y.valueIn(UnitType::um) - view.originY) / view.pixelSize);
        return flipPoint(p, flip, QSizeF(view.size));
    };
}

Scaling calcSpectralScaling(const exam::Context& context, const QSize& size) {
    const exam::SpectrumLayout layout =
        context.spectrum ? *context.spectrum : exam::SpectrumLayout{};
    // The viewport's whole time span is spread over the picture: 2 per line on 800 lines drawn 400
    // wide makes 4 per pixel.
    const double perPixel =
        size.width() > 0 ? layout.timeFrame.timePerLine * context.viewport.width / size.width()
                         : 0.0;
    const measure::Axes axes =
        measure::spectrumAxes(layout.gate, layout.timeFrame.startTime, perPixel, size.height());
    return [axes](const measure::PhysicalPoint& point) {
        return measure::physicalToPixels(axes, point);
    };
}

Scaling calcScaling(const exam::Context& context, const exam::Device& device, const QSize& size) {
    // Switching on the integer lets values outside the known types reach the default branch.
    switch (static_cast<int>(context.context)) {
    case 0:
        return calcBColorScaling(context, device, size);
    case 1:
        return calcSpectralScaling(context, size);
    case 2:
        throw std::runtime_error("Units unknown for vibro context");
    default:
        throw std::runtime_error("Unknown context type " +
                                 std::to_string(static_cast<int>(context.context)));
    }
}

void setOverlayFont(QPainter& painter, bool bold, double unit) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("Calibri"));
    // At least 1, since Qt rejects a pixel size of 0 or less; a unit of 50 gives 17.
    font.setPixelSize(std::max(1, nearestInt(unit / 3.0)));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    painter.setFont(font);
}

} // namespace qov::process
