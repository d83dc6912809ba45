#pragma once

// The sizes every capture overlay mark and font is scaled from, the B view of a context and
// the mapping of physical points into picture pixels.

#include "core/exam/Context.h"
#include "core/exam/Device.h"
#include "gui/measure/geometry/Axes.h"

#include <QLineF>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <utility>

class QPainter;

namespace qov::process {

/// The button height E of a screen: max(m / 12, min(m / 7, 12.5 density)), m its smaller side.
double buttonHeight(double width, double height, double density);

/// E and min(m / 7, 12.5 d) of the capturing device, m its smaller side.
std::pair<double, double> overlayUnit(const exam::Device& device);
/// E, min(m / 7, 12.5 d), d and m / 7.
std::array<double, 4> overlayUnitParts(const exam::Device& device);
/// E scaled to an output `width` drawn from `viewport` (x1, x2 inclusive): E × w / V, V,
/// w and m / 7.
std::array<double, 4> overlayUnit(const exam::Device& device, double width, const QRect& viewport);

/// E on a picture `pictureWidth` wide drawn from the context's viewport.
double pictureUnit(const exam::Context& context, const exam::Device& device, int pictureWidth);
/// max(E / 15, 1).
double dotDiameter(double unit);

struct BView {
    double originX = 0.0; ///< µm
    double originY = 0.0; ///< µm
    double width = 0.0;   ///< µm
    double height = 0.0;  ///< µm
    QSize size;
    double unit = 0.0;
    double pixelSize = 0.0; ///< µm per picture pixel
    bool corner = false;
};

BView calcBColorView(const exam::Context& context, const exam::Device& device, const QSize& size);

using Scaling = std::function<QPointF(const measure::PhysicalPoint&)>;

Scaling calcBColorScaling(const exam::Context& context, const exam::Device& device,
                          const QSize& size);
Scaling calcSpectralScaling(const exam::Context& context, const QSize& size);
/// Throws for vibro and unknown context types.
Scaling calcScaling(const exam::Context& context, const exam::Device& device, const QSize& size);

/// Antialiased "Calibri" of pixel size nearest(unit / 3).
void setOverlayFont(QPainter& painter, bool bold, double unit);

/// Mirrors picture points by a flip code (1 left-right, 2 top-bottom, 3 both).
QPointF flipPoint(const QPointF& point, unsigned flip, const QSizeF& size);
QLineF flipLine(const QLineF& line, unsigned flip, const QSizeF& size);

/// nearest integer, halves away from zero, clamped to the int range.
int nearestInt(double value);

} // namespace qov::process
