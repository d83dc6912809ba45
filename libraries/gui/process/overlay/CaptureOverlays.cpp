/*
 * Paints scales, measurements, annotations and a table of values onto a rendered capture picture.
 * drawCaptureOverlays is the way in: its flag bits choose the layers, which are drawn in a fixed
 * order so that later ones cover earlier ones. Scales branch on the context type into a B/colour
 * and a spectrum version, while measurements and annotations go through one Scaling from physical
 * points to pixels. The helpers share one QPainter and leave their pen and brush set, so each step
 * has to set its own. Input that cannot be drawn, such as an unknown primitive kind or a gate that
 * fails validation, ends in a std::runtime_error.
 */
#include "gui/process/overlay/CaptureOverlays.h"

#include "gui/process/overlay/GateMarks.h"

#include "core/image/FrameTag.h"
#include "core/probe/Probe.h"
#include "core/probe/ScannerGeometry.h"
#include "core/scanconvert/ScanGeometry.h"
#include "gui/measure/geometry/LabelPlacement.h"
#include "gui/measure/geometry/Shapes.h"
#include "gui/measure/results/Colours.h"
#include "gui/process/needle/NeedleMarks.h"
#include "gui/process/offline/GateSize.h"
#include "gui/process/overlay/ImageOverlays.h"
#include "gui/process/overlay/LabelPainter.h"
#include "gui/process/overlay/ScaleTicks.h"
#include "gui/process/overlay/Svg.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace qov::process {

namespace {

/// Marks share the pen and brush the caller set.
class Marks {
public:
    // The marker size is four units, but at most a quarter of either side: a unit of 50 in a
    // picture 800 wide and 600 high gives min(150, 200, 200) = 150.
    Marks(QPainter& painter, double unit, double height, double width)
        : painter_(painter), unit_(unit), dot_(dotDiameter(unit)),
          marker_(std::min({height / 4, width / 4, 4 * unit})) {}

    double marker() const { return marker_; }

    // The four strokes leave a gap in the middle, so the measured pixel stays visible. With a
    // marker of 150 they run from 7.5 to 15 pixels away from the point.
    void cross(const QPointF& point) {
        for (double angle : {0.0, 90.0, 180.0, 270.0}) {
            painter_.drawLine(stroke(point, angle));
        }
    }

    // Only the direction of a to b matters; the two strokes stand perpendicular to it on either
    // side of the third point.
    void endTick(const QPointF& a, const QPointF& b, const QPointF& at) {
        const double angle = QLineF(a, b).angle();
        painter_.drawLine(stroke(at, angle + 90));
        painter_.drawLine(stroke(at, angle + 270));
    }

    // Spaces dots about a third of a unit apart, rounded to whole steps. A line of 100 pixels with
    // a unit of 30 has 10 steps: 11 dots with the ends, 9 without, which leaves the ends free for
    // crosses.
    void dotted(const QLineF& line, bool ends) {
        const double spacing = unit_ / 3;
        // Written as a negation so that NaN is turned away too.
        if (!(spacing > 0)) {
            return;
        }
        const int steps = nearestInt(line.length() / spacing);
        const int count = ends ? steps + 1 : steps - 1;
        const int first = ends ? 0 : 1;
        // Testing steps in the condition keeps a very short line from dividing by zero.
        for (int i = 0; i < count && steps > 0; ++i) {
            dot(line.pointAt(static_cast<double>(first + i) / steps));
        }
        // A line too short for a single step still gets one dot when its ends are wanted.
        if (ends && steps == 0) {
            dot(line.p1());
        }
    }

    // The first pair of points gives the centre, the rotation and one axis; of the second pair
    // only the length is used. The angle step is the dot spacing over the mean radius: half axes
    // of 60 and 40 with a unit of 30 give 10 / 50 = 0.2 radians and 31 dots.
    void dottedEllipse(const QPointF& a0, const QPointF& a1, const QPointF& b0, const QPointF& b1) {
        const double a = QLineF(a0, a1).length() / 2;
        const double b = QLineF(b0, b1).length() / 2;
        if (!(a + b > 0) || !(unit_ > 0)) {
            return;
        }
        const double step = (unit_ / 3) / ((a + b) / 2);
        const int count = nearestInt(2 * 3.14159265358979323846 / step);
        QTransform transform;
        const QPointF centre = (a0 + a1) / 2;
        transform.translate(centre.x(), centre.y());
        // QLineF measures angles counter-clockwise and QTransform rotates clockwise on a y-down
        // picture, hence the minus sign. The added half turn maps the ellipse onto itself and only
        // moves the first dot.
        transform.rotate(180 - QLineF(a0, a1).angle());
        for (int k = 0; k < count; ++k) {
            dot(transform.map(QPointF(a * std::cos(k * step), b * std::sin(k * step))));
        }
    }

    void dot(const QPointF& at) { painter_.drawEllipse(at, dot_ / 2, dot_ / 2); }

private:
    // A polar line starts at the origin, so its end point is the unit vector of the angle. The
    // stroke covers the stretch from a twentieth to a tenth of the marker size.
    QLineF stroke(const QPointF& point, double angle) const {
        QLineF direction = QLineF::fromPolar(1, angle);
        const QPointF unitVector = direction.p2();
        return QLineF(point + unitVector * (marker_ / 20), point + unitVector * (2 * marker_ / 20));
    }

    QPainter& painter_;
    double unit_;
    double dot_;
    double marker_;
};

measure::PhysicalPoint physical(const exam::PhysicalPoint& point) {
    return {point.x, point.y};
}

// Needs at least one point: the label is placed from the first point and the mean, which divides
// by the count. The caller skips primitives without points.
void drawPrimitive(QPainter& painter, Marks& marks, const exam::Primitive& primitive,
                   const Scaling& scaling, const QSize& size, double unit) {
    painter.setPen(measure::measurementColor());
    painter.setBrush(measure::measurementColor());
    std::vector<QPointF> p;
    for (const auto& point : primitive.points) {
        p.push_back(scaling(physical(point)));
    }
    // Kinds 0 to 7 pass; those without a case of their own are drawn as pairs of points by the
    // default branch.
    if (primitive.kind < 0 || primitive.kind > 7) {
        throw std::runtime_error("Unknown measurement primitive type: " +
                                 std::to_string(primitive.kind));
    }
    switch (primitive.kind) {
    case 1:
        // The first two points end one axis and the last two the other. With any other count only
        // the label is drawn.
        if (p.size() == 4) {
            marks.cross(p[0]);
            marks.cross(p[1]);
            marks.endTick(p[0], p[1], p[2]);
            marks.endTick(p[0], p[1], p[3]);
            marks.dottedEllipse(p[0], p[1], p[2], p[3]);
        }
        break;
    case 3:
        // A path: crosses at both ends and a plain dot at each point between them.
        marks.cross(p.front());
        marks.cross(p.back());
        for (std::size_t i = 1; i + 1 < p.size(); ++i) {
            marks.dot(p[i]);
        }
        break;
    case 6:
        for (const QPointF& point : p) {
            marks.cross(point);
        }
        break;
    case 7:
        // Points are taken in pairs from tail to head, and an odd last one is left out. The head
        // gets two barbs, 20 degrees either side of the direction back to the tail.
        for (std::size_t i = 1; i < p.size(); i += 2) {
            marks.cross(p[i - 1]);
            const double back = QLineF(p[i], p[i - 1]).angle();
            for (double turn : {-20.0, 20.0}) {
                QLineF barb = QLineF::fromPolar(marks.marker() / 10, back + turn);
                painter.drawLine(barb.translated(p[i]));
            }
            marks.dotted(QLineF(p[i - 1], p[i]), false);
        }
        break;
    default:
        // Separate lines: five points give the pairs 0-1 and 2-3, and the fifth is not marked. The
        // crosses stand for the ends, so the dots leave them out.
        for (std::size_t i = 1; i < p.size(); i += 2) {
            marks.cross(p[i - 1]);
            marks.cross(p[i]);
            marks.dotted(QLineF(p[i - 1], p[i]), false);
        }
        break;
    }
    QPointF mean;
    for (const QPointF& point : p) {
        mean += point;
    }
    mean /= static_cast<double>(p.size());
    LabelPainter labels(painter);
    // Measured before drawing, because the position depends on the size of the label's box.
    const LabelSize label = labels.measureLabel(primitive.label, QSizeF(size));
    const QPointF corner =
        measure::calculateLabelPosition(p.front(), mean, label.boxWidth, label.boxHeight, unit);
    labels.drawLabel(primitive.label, QSizeF(size), LabelPainter::topLeft, corner.x(), corner.y());
}

// Works in two passes. The background has to be painted before the text but needs the final column
// widths and height, so add() only measures and stores lines, and the drawing follows once all of
// them are known.
void drawValuesTable(QPainter& painter, const std::vector<CalculationRow>& rows, const QSize& size,
                     double e) {
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.setPen(Qt::white);
    const QRectF all(0, 0, size.width(), size.height());
    const auto measure = [&](const QString& text) {
        return painter.boundingRect(all, text, option);
    };
    struct Line {
        QString label, value;
        double indent, height;
    };
    std::vector<Line> lines;
    // Both columns start at one unit, which is their smallest width.
    double labelColumn = e;
    double valueColumn = e;
    const auto add = [&](const QString& label, const QString& value, double indent) {
        const QRectF l = measure(label);
        const QRectF v = measure(value);
        // The indent counts towards the column width, because the drawing pass takes it off again.
        labelColumn = std::max(labelColumn, l.width() + indent);
        valueColumn = std::max(valueColumn, v.width() + indent);
        lines.push_back({label, value, indent, std::max(l.height(), v.height())});
    };
    for (const CalculationRow& row : rows) {
        add(row.label, row.value, 0);
        for (std::size_t i = 0; i < row.labels.size(); ++i) {
            // A row may have more labels than values; the surplus labels get an empty value.
            add(row.labels[i], i < row.values.size() ? row.values[i] : QString(), e / 2);
        }
    }
    // Half a unit in total for the margins above and below; the text starts a quarter down.
    double height = e / 2;
    for (const Line& line : lines) {
        height += line.height;
    }
    painter.setBrush(QColor(0, 0, 0, 127));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, e / 2 + labelColumn + valueColumn, height), e / 4, e / 4);
    // The box was drawn without a pen, which would leave the text invisible.
    painter.setPen(Qt::white);
    double y = e / 4;
    for (const Line& line : lines) {
        const double x = line.indent > 0 ? e / 2 : e / 4;
        painter.drawText(QRectF(x, y, labelColumn - line.indent, line.height), line.label, option);
        painter.drawText(QRectF(labelColumn + x, y, valueColumn - line.indent, line.height),
                         line.value, option);
        y += line.height;
    }
}

// Levels run from small to large, and the radius grows with the index: a unit of 50 gives u = 5
// and radii of 2.5, 5 and 7.5. The x argument is the fixed coordinate, the column of a vertical
// ruler but the row of a horizontal one.
void drawRulerDots(QPainter& painter, const std::vector<const Ticks*>& levels, double x,
                   double unit, bool vertical, unsigned flip, double height) {
    const double u = std::max(1, nearestInt(unit / 10));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double r = u * static_cast<double>(i + 1) / 2;
        for (double t : *levels[i]) {
            if (vertical) {
                // Flips 2 and 3 turn the picture upside down: in a height of 600 a tick at 100
                // moves to 500.
                const double y = (flip == 2 || flip == 3) ? height - t : t;
                painter.drawEllipse(QPointF(x, y), r, r);
            } else {
                painter.drawEllipse(QPointF(t, x), r, r);
            }
        }
    }
}

// Reads info.map without a test, so the caller has to check that it is set.
void drawColourBar(QPainter& painter, const ImageInfo& info, bool rightSide, const QSize& size,
                   double e, const MapBytes& maps) {
    const double w = size.width();
    const double h = size.height();
    // Sits on the side opposite the depth ruler, centred vertically. With a unit of 40 in a width
    // of 800 it spans 10 to 30 when the ruler is on the right, and 770 to 790 otherwise.
    const QRectF bar(rightSide ? 0.25 * e : w - 0.75 * e, (h - 0.75 * e) / 2, 0.5 * e, 0.75 * e);
    painter.setPen(Qt::NoPen);
    QImage map;
    const auto found = maps.find(QString::fromStdString(info.map->mapId));
    // A map id without an entry leaves the image null, and the outline is still passed on with it.
    if (found != maps.end()) {
        map.loadFromData(found->second);
    }
    const QPolygonF outline = colourBarOutline(bar);
    fillWithImage(painter, outline, map, info.map->mapInvert);
    const LegendLabels legend = legendLabels(info);
    if (legend.first.isEmpty() && legend.second.isEmpty()) {
        return;
    }
    // The painter is shared with the later steps, so its font is put back at the end.
    const QFont previous = painter.font();
    QFont font(QStringLiteral("Calibri"));
    // QFont needs a pixel size above zero, which a tiny picture would otherwise miss.
    font.setPixelSize(std::max(1, nearestInt(e / 6)));
    painter.setFont(font);
    LabelPainter labels(painter);
    const QRectF box = outline.boundingRect();
    labels.drawLabel(legend.first, QSizeF(size), LabelPainter::bottomCentre, box.center().x(),
                     box.top() - e / 12);
    labels.drawLabel(legend.second, QSizeF(size), LabelPainter::topCentre, box.center().x(),
                     box.bottom() + e / 12);
    painter.setFont(previous);
}

// Computes in unflipped picture coordinates and flips each shape just before drawing it. Expects
// replay.images to be set, and draws nothing when no image has both needle information and a
// needle tag.
void drawNeedleMarks(QPainter& painter, Marks& marks, const exam::Context& context,
                     const Probe& probe, const probe::ScannerGeometry& geometry, const BView& view,
                     const StoredReplay& replay) {
    const auto found =
        std::find_if(replay.images->begin(), replay.images->end(), [](const LoadedImage& image) {
            return image.info().needle && image.tag() && image.tag()->needle;
        });
    if (found == replay.images->end()) {
        return;
    }
    const ImageInfo& info = found->info();
    const double p = view.pixelSize;
    const double e = view.unit;
    const QSizeF size(view.size);
    const auto ends = calcNeedleLine(geometry, info, *found->tag());
    // From physical coordinates to pixels: with an origin of -20000 and a pixel size of 50, an end
    // at 5000 lies at 25000 / 50 = 500.
    const QLineF needle((ends[0] - view.originX) / p, (ends[1] - view.originY) / p,
                        (ends[2] - view.originX) / p, (ends[3] - view.originY) / p);
    const auto& needleSize = info.needle->size;
    const QPointF origin(view.originX, view.originY);
    const QLineF edge = calcImagingEdge(probe, info, origin, size, p);
    // Decides the colour, green for clear of the edge and red otherwise, and whether the aperture
    // ticks and the throw triangle are drawn at all.
    const bool inView = isNeedleClearOfEdge(needle, edge, p, info.needle->errorMargin);
    const QColor colour = inView ? Qt::green : Qt::red;
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    marks.dotted(flipLine(extendToBottom(needle, painter.device()->height()),
                          static_cast<unsigned>(context.flip()), size),
                 false);
    const auto arrow = calcNeedleTipArrow(needle, e / 2);
    painter.drawLine(
        flipLine(QLineF(arrow[0], arrow[1]), static_cast<unsigned>(context.flip()), size));
    painter.drawLine(
        flipLine(QLineF(arrow[2], arrow[3]), static_cast<unsigned>(context.flip()), size));
    if (inView) {
        for (const auto& tick : {calcNeedleApertureStart(needleSize, needle, p, e / 2),
                                 calcNeedleApertureEnd(needleSize, needle, p, e / 2)}) {
            // Either tick can be missing and is then left out.
            if (tick) {
                painter.drawLine(flipLine(*tick, static_cast<unsigned>(context.flip()), size));
            }
        }
        if (const auto triangle = calcNeedleThrowEnd(needleSize, needle, p, e / 2)) {
            QPolygonF polygon;
            for (const QPointF& point : *triangle) {
                polygon << flipPoint(point, static_cast<unsigned>(context.flip()), size);
            }
            painter.drawPolygon(polygon);
        }
    }
    const QLineF shown = flipLine(needle, static_cast<unsigned>(context.flip()), size);
    painter.setBrush(colour);
    const double f = dotDiameter(e);
    // A filled circle at the needle's first point, three times as wide as a normal dot.
    painter.drawEllipse(shown.p1(), 1.5 * f, 1.5 * f);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(shown);
}

/// The gates of the replay's spectral streams, drawn over the B picture.
void drawDopplerGates(QPainter& painter, Marks& marks, const std::vector<exam::Context>& contexts,
                      const exam::Context& context, const Probe& probe, const BView& view,
                      const StoredReplay& replay) {
    // Without spectral frames there are no streams to take gates from.
    if (!replay.sweep || replay.sweep->empty()) {
        return;
    }
    const LoadedImage& first = replay.sweep->front();
    // The first spectrum context, if it has spectrum settings, overrides the gate stored in the
    // stream, so the marks show the gate the spectrum is displayed with.
    const auto spectrum =
        std::find_if(contexts.begin(), contexts.end(),
                     [](const exam::Context& c) { return c.context == ContextType::spectrum; });
    const bool gated = spectrum != contexts.end() && spectrum->spectrum.has_value();
    const QPointF origin(view.originX, view.originY);
    const double p = view.pixelSize;
    const double e = view.unit;
    const QSizeF size(view.size);
    for (const auto& entry : *first.infoMap()) {
        const ImageInfo& stream = entry.second;
        if (stream.type != DataType::mPreScan && stream.type != DataType::pwSpectrum) {
            continue;
        }
        painter.setPen(Qt::yellow);
        painter.setBrush(Qt::yellow);
        const QLineF doppler = dopplerLine(probe, stream, origin, p, view.originY + view.height);
        QLineF gate = gateSegment(probe, stream, origin, p);
        if (gated) {
            const OptionalGate validated =
                validateGateSize(spectrum->spectrum->gate, *first.infoMap(), spectrum->angle);
            if (!validated) {
                throw std::runtime_error("Unable to create validated gate size");
            }
            // Only the gate's extent is replaced; it is still placed on the stream's own Doppler
            // line.
            gate = resizeGate(doppler, gate, *validated, p);
        }
        boost::optional<double> angle;
        if (stream.pwDoppler) {
            // The context's angle wins over the one stored in the stream. Streams without
            // pwDoppler have no angle and get no angle marks.
            angle = gated && spectrum->angle ? *spectrum->angle : stream.pwDoppler->angleCorrect;
        }
        const auto lines = gateMarks(doppler, gate, e);
        // The first line is kept back and drawn dotted at the end; the others are solid.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            painter.drawLine(flipLine(lines[i], static_cast<unsigned>(context.flip()), size));
        }
        if (angle) {
            for (const QLineF& stroke : angleMarks(*angle, gate, e)) {
                painter.drawLine(flipLine(stroke, static_cast<unsigned>(context.flip()), size));
            }
        }
        marks.dotted(flipLine(lines[0], static_cast<unsigned>(context.flip()), size), false);
    }
}

void drawBColorScales(QPainter& painter, const std::vector<exam::Context>& contexts,
                      const exam::Context& context, const exam::Device& device, bool rightSide,
                      const QSize& size, const Probe& probe, const StoredReplay& replay,
                      const MapBytes& maps, const QString& markerFile) {
    const BView view = calcBColorView(context, device, size);
    const probe::ScannerGeometry geometry(probe);
    const double e = view.unit;
    const QSizeF sizeF(size);
    Marks marks(painter, e, size.height(), size.width());
    // These stay empty when there are no images, and the ruler and labels at the end then draw
    // nothing.
    Ticks small, medium, large;
    boost::optional<ScaleLabel> top, bottom;
    if (replay.images && !replay.images->empty()) {
        const LoadedImage& first = replay.images->front();
        const ImageInfo& info = first.info();
        calcDepthTicks(small, medium, large, top, bottom,
                       DepthView{view.pixelSize, view.originX, view.originY}, e, size.height(),
                       scanconvert::imagingDepth(geometry, info));
        // One image can carry several streams, and each may add needle marks, an outline with a
        // colour bar, or biopsy lanes.
        for (const auto& entry : *first.infoMap()) {
            const ImageInfo& stream = entry.second;
            if (stream.type == DataType::needlePreScan) {
                drawNeedleMarks(painter, marks, context, probe, geometry, view, replay);
            }
            if (stream.isColor() || stream.isStrain()) {
                painter.setPen(Qt::yellow);
                painter.setBrush(Qt::NoBrush);
                QPolygonF box = imagingAreaOutline(
                    probe, stream, QPointF(view.originX, view.originY), view.pixelSize, 32);
                // The outline is computed unflipped, so each corner is flipped to match the
                // picture.
                for (QPointF& point : box) {
                    point = flipPoint(point, static_cast<unsigned>(context.flip()), sizeF);
                }
                painter.drawPolygon(box);
                if (stream.map) {
                    drawColourBar(painter, stream, rightSide, size, e, maps);
                }
            }
            const auto lanes = calcBiopsyLanes(geometry, stream,
                                               QPointF(view.originX, view.originY), view.pixelSize);
            if (!lanes.empty()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                for (const QLineF& lane : lanes) {
                    marks.dotted(flipLine(lane, static_cast<unsigned>(context.flip()), sizeF),
                                 true);
                }
            }
        }
    }
    // Stands outside the image test because the gates come from the spectral frames.
    drawDopplerGates(painter, marks, contexts, context, probe, view, replay);
    const QPointF marker = orientationMarkerPosition(probe, view);
    // The marker position is physical: it is turned into pixels first and flipped afterwards, as
    // the flip works on the picture size.
    const QPointF at = flipPoint(QPointF((marker.x() - view.originX) / view.pixelSize,
                                         (marker.y() - view.originY) / view.pixelSize),
                                 static_cast<unsigned>(context.flip()), sizeF);
    const double s = e / 3;
    QString svgText = svg::readSvgFile(markerFile);
    const QImage markerImage = svg::render(svgText, QSizeF(s, s));
    // Shifted by half its side so that the image is centred on the point.
    painter.drawImage(QPointF(at.x() - s / 2, at.y() - s / 2), markerImage);

    // A third of a unit in from the chosen edge.
    const double x = rightSide ? size.width() - e / 3 : e / 3;
    drawRulerDots(painter, {&small, &medium, &large}, x, e, true,
                  static_cast<unsigned>(context.flip()), size.height());
    drawScaleLabel(painter, top, rightSide, size, static_cast<unsigned>(context.flip()), e);
    drawScaleLabel(painter, bottom, rightSide, size, static_cast<unsigned>(context.flip()), e);
}

// Draws a velocity scale where the gate allows it, then a time scale and a green dot. Does nothing
// without spectral frames.
void drawSpectrumScales(QPainter& painter, const exam::Context& context, const exam::Device& device,
                        bool rightSide, const QSize& size, const StoredReplay& replay) {
    if (!replay.sweep || replay.sweep->empty()) {
        return;
    }
    const double e = pictureUnit(context, device, size.width());
    const double w = size.width();
    const double u = std::max(1, nearestInt(e / 10));
    const LoadedImage& first = replay.sweep->front();
    // Without spectrum settings an empty gate is passed in, which leaves it to the validation to
    // supply one or fail.
    const OptionalGate gate =
        validateGateSize(context.spectrum ? OptionalGate(context.spectrum->gate) : OptionalGate(),
                         *first.infoMap(), context.angle);
    if (!gate) {
        throw std::runtime_error("Unable to create validated gate size");
    }
    // A gate in another kind of unit, such as a depth, gets only the time scale.
    if (gate->top.isConvertibleTo(UnitType::cmPerS)) {
        Ticks small, medium, large;
        boost::optional<ScaleLabel> low, high;
        double baseline = 0;
        calcVelocityTicks(small, medium, large, low, high, baseline, *gate, e, size.height());
        painter.setPen(Qt::white);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QLineF(0, baseline, w, baseline));
        // The flip is fixed at 0, as the strip is rendered without one.
        drawRulerDots(painter, {&small, &medium, &large}, rightSide ? w - e / 3 : e / 3, e, true, 0,
                      size.height());
        drawScaleLabel(painter, low, rightSide, size, 0, e);
        drawScaleLabel(painter, high, rightSide, size, 0, e);
    }
    const ImageInfo& info = first.info();
    const auto window = stripWindowForTimes(context.viewport.width, info, first.time(),
                                            replay.sweep->back().time(), replay.frame.end);
    const double period = info.spectral ? info.spectral->lrp * 0.001 : 0.0;
    const double timePerPixel = context.spectrum ? context.spectrum->timeFrame.timePerLine : 0.0;
    // Rescales the time per viewport pixel to the picture: 4 ms in a viewport 1000 wide become 8
    // ms per pixel in a picture 500 wide. A picture without width gives 0 instead of a division by
    // zero.
    const double perPixel = w > 0 ? timePerPixel * context.viewport.width / w : 0.0;
    Ticks small, large;
    // The first value of the window counts lines, so the line period in ms turns it into the start
    // time.
    calcTimeTicks(small, large, SpectralView{period * window.first, perPixel}, e, w);
    drawRulerDots(painter, {&small, &large}, 1.5 * u, e, false, 0, size.height());
    painter.setBrush(QColor("green"));
    const double d = e / 4;
    // The second value is a position in viewport pixels: 750 of 1000 lands at 375 in a picture 500
    // wide.
    const double cx = context.viewport.width > 0 ? window.second * w / context.viewport.width : 0;
    painter.drawEllipse(QRectF(cx - d / 2, 0, d, d));
}

} // namespace

// Returns physical coordinates, which the caller converts to pixels and flips.
QPointF orientationMarkerPosition(const Probe& probe, const BView& view) {
    // One overlay unit in physical length: 40 pixels of size 50 make 2000.
    const double a = view.unit * view.pixelSize;
    // Corner views put the marker at the view's origin without looking at the probe.
    if (view.corner) {
        return {view.originX, view.originY};
    }
    const probe::ScannerGeometry geometry(probe);
    // A hardware value other than 0 anchors the marker at the first element, 0 at the last; the
    // maximum keeps a probe with no elements at index 0.
    const double element = static_cast<int>(probe.capabilities.hardware) != 0
                               ? 0.0
                               : std::max(0.0, double(probe.geometry.elements) - 1);
    const auto position = geometry.elementPosition(element);
    // The lower bound wins when a tiny view makes the bounds cross.
    const auto clamp = [](double v, double low, double high) {
        return v < low ? low : (v > high ? high : v);
    };
    // One unit to the left of the element, but at least half a unit inside the view. A view
    // starting at -20000 and 40000 wide, with a = 2000, allows -19000 to 19000.
    const double x =
        clamp(position.first - a, view.originX + a / 2, view.originX + view.width - a / 2);
    const double y = clamp(position.second - geometry.originOffset(), view.originY + a / 2,
                           view.originY + view.height - a / 2);
    return {x, y};
}

void drawCaptureScales(QPainter& painter, const std::vector<exam::Context>& contexts,
                       const exam::Context& context, const exam::Device& device, bool rightSide,
                       const QSize& size, const Probe& probe, const StoredReplay& replay,
                       const MapBytes& maps, const QString& markerFile) {
    // Only contexts 0 and 1 have scales; any other value throws, so callers must leave out flag
    // 0x1 for them.
    switch (static_cast<int>(context.context)) {
    case 0:
        drawBColorScales(painter, contexts, context, device, rightSide, size, probe, replay, maps,
                         markerFile);
        return;
    case 1:
        drawSpectrumScales(painter, context, device, rightSide, size, replay);
        return;
    case 2:
        throw std::runtime_error("Overlays unknown for vibro context");
    default:
        throw std::runtime_error("Unknown context type " +
                                 std::to_string(static_cast<int>(context.context)));
    }
}

void drawCaptureOverlays(QImage& picture, const std::vector<exam::Context>& contexts,
                         std::size_t index, const exam::Device& device, bool rightSide,
                         const std::vector<exam::Measurement>& measurements, const Probe& probe,
                         const StoredReplay& replay, const MapBytes& maps,
                         const QString& markerFile, unsigned flags,
                         const std::vector<CalculationRow>& rows) {
    // An index past the end throws std::out_of_range before the picture is touched.
    const exam::Context& context = contexts.at(index);
    const QSize size = picture.size();
    const double e = pictureUnit(context, device, size.width());
    QPainter painter(&picture);
    setOverlayFont(painter, false, e);
    // Bit 0x1 draws the scales, 0x8 the measurements, 0x2 the annotations and 0x10 the table, so
    // 0x9 gives scales and measurements. The order here, not the value of the bits, decides what
    // lies on top.
    if (flags & 0x1) {
        drawCaptureScales(painter, contexts, context, device, rightSide, size, probe, replay, maps,
                          markerFile);
    }
    // One mapping serves both measurements and annotations, so equal physical points land on the
    // same pixel.
    const Scaling scaling = calcScaling(context, device, size);
    Marks marks(painter, e, size.height(), size.width());
    if (flags & 0x8) {
        for (const QUuid& id : context.measurementIds) {
            const auto found = std::find_if(measurements.begin(), measurements.end(),
                                            [&id](const auto& m) { return m.id == id; });
            // An id without a matching measurement is skipped and the rest are still drawn.
            if (found == measurements.end()) {
                continue;
            }
            for (const exam::Primitive& primitive : found->primitives) {
                // drawPrimitive reads the first point and divides by their number.
                if (!primitive.points.empty()) {
                    drawPrimitive(painter, marks, primitive, scaling, size, e);
                }
            }
        }
    }
    if (flags & 0x2) {
        for (const exam::Annotation& annotation : context.annotations) {
            painter.setPen(measure::annotationColor());
            painter.setBrush(measure::annotationColor());
            const QPointF anchor = scaling(physical(annotation.anchor));
            for (const exam::PhysicalPoint& target : annotation.targets) {
                const auto arrow =
                    measure::arrowLines(anchor, scaling(physical(target)), marks.marker() / 4);
                // A pen would widen the dots by its outline, so it is off for them and back on for
                // the three solid strokes, which need it.
                painter.setPen(Qt::NoPen);
                marks.dotted(arrow[0], false);
                painter.setPen(measure::annotationColor());
                painter.drawLine(arrow[1]);
                painter.drawLine(arrow[2]);
                painter.drawLine(arrow[3]);
            }
            LabelPainter labels(painter);
            // The annotation's size is in viewport pixels: 200 in a viewport 1000 wide leaves 100
            // in a picture 500 wide. The maximum avoids dividing by a zero viewport.
            const QSizeF available(
                annotation.size.width() * size.width() / std::max(1, context.viewport.width),
                annotation.size.height() * size.height() / std::max(1, context.viewport.height));
            labels.drawLabel(annotation.text, available, LabelPainter::centre, anchor.x(),
                             anchor.y());
        }
    }
    // Drawn last, so the table lies over all other layers.
    if ((flags & 0x10) && !rows.empty()) {
        drawValuesTable(painter, rows, size, e);
    }
    painter.end();
}

} // namespace qov::process
