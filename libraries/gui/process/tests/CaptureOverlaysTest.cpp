#include "gui/process/overlay/CaptureOverlays.h"

#include "core/image/FrameTag.h"
#include "core/probe/Probe.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/process/offline/GateSize.h"
#include "gui/process/tests/Fixtures.h"
#include "gui/render/tests/Fixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace qov::process {
namespace {

using test::errorOf;

Probe linearProbe() {
    Probe p;
    p.geometry.type = probe::Type::linear;
    p.geometry.elements = 129;
    p.geometry.pitch = 300.0;
    p.geometry.lensthickness = 1.0;
    return p;
}

// A 200 × 100 viewport showing 0 to 40 mm, drawn at the same size: 400 µm per pixel.
exam::Context bContext() {
    exam::Context context;
    context.viewport = {0, 0, 200, 100};
    context.view = exam::ViewSettings{Flip::none, ViewPort{0, 40000, 0}, 0.0};
    return context;
}

const exam::Device device{2.0, 1080, 1920};

QUuid idOf(unsigned n) {
    return QUuid(n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

exam::PhysicalPoint mm(double x, double y) {
    return {Quantity(x, UnitType::mm), Quantity(y, UnitType::mm)};
}

int countColour(const QImage& image, QRgb colour, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += image.pixel(x, y) == colour;
        }
    }
    return n;
}

QImage blank() {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

TEST(CaptureOverlays, LineMeasurementIsMirroredWithItsFlip) {
    exam::Measurement line;
    line.id = idOf(4);
    line.primitives.push_back(exam::Primitive{"", "D", 0, {mm(-30, 10), mm(-10, 10)}});
    for (unsigned flip : {0u, 1u}) {
        exam::Context context = bContext();
        context.view->flip = static_cast<Flip>(flip);
        context.measurementIds = {idOf(9), idOf(4)}; // 9 is carried by no measurement
        QImage image = blank();
        drawCaptureOverlays(image, {context}, 0, device, false, {line}, linearProbe(), {}, {}, "",
                            0x8, {});
        // The line lies at x 25..75 px, y 25 px; mirrored at x 125..175.
        const QRect left(20, 20, 60, 10);
        const QRect right(120, 20, 60, 10);
        const QRgb green = qRgb(0, 255, 0);
        EXPECT_GT(countColour(image, green, flip ? right : left), 5) << flip;
        EXPECT_EQ(countColour(image, green, flip ? left : right), 0) << flip;
    }
}

TEST(CaptureOverlays, NothingWithoutFlagsButTheMappingStillFails) {
    exam::Context context = bContext();
    QImage image = blank();
    const QImage before = image;
    drawCaptureOverlays(image, {context}, 0, device, false, {}, linearProbe(), {}, {}, "", 0, {});
    EXPECT_EQ(image, before);
    context.context = ContextType::vibro;
    EXPECT_EQ(errorOf([&] {
                  drawCaptureOverlays(image, {context}, 0, device, false, {}, linearProbe(), {}, {},
                                      "", 0, {});
              }),
              "Units unknown for vibro context");
    EXPECT_EQ(errorOf([&] {
                  drawCaptureOverlays(image, {context}, 0, device, false, {}, linearProbe(), {}, {},
                                      "", 0x1, {});
              }),
              "Overlays unknown for vibro context");
    context.context = static_cast<ContextType>(5);
    EXPECT_EQ(errorOf([&] {
                  drawCaptureOverlays(image, {context}, 0, device, false, {}, linearProbe(), {}, {},
                                      "", 0x1, {});
              }),
              "Unknown context type 5");
}

TEST(CaptureOverlays, UnknownPrimitiveAndShortEllipse) {
    exam::Context context = bContext();
    context.measurementIds = {idOf(1)};
    exam::Measurement ellipse;
    ellipse.id = idOf(1);
    ellipse.primitives = {exam::Primitive{"", "", 1, {mm(-30, 10), mm(-10, 10), mm(-20, 5)}}};
    QImage image = blank();
    drawCaptureOverlays(image, {context}, 0, device, false, {ellipse}, linearProbe(), {}, {}, "",
                        0x8, {});
    // Three points: only the (empty) label is drawn, no green marks.
    EXPECT_EQ(countColour(image, qRgb(0, 255, 0), image.rect()), 0);

    exam::Measurement bad;
    bad.id = idOf(1);
    bad.primitives = {exam::Primitive{"", "", 9, {mm(0, 1)}}};
    EXPECT_EQ(errorOf([&] {
                  drawCaptureOverlays(image, {context}, 0, device, false, {bad}, linearProbe(), {},
                                      {}, "", 0x8, {});
              }),
              "Unknown measurement primitive type: 9");
}

TEST(CaptureOverlays, AnnotationsAndValuesTable) {
    exam::Context context = bContext();
    context.annotations.push_back(
        exam::Annotation{"Cyst", QSizeF(60, 20), mm(10, 20), {mm(-20, 5)}});
    QImage image = blank();
    drawCaptureOverlays(image, {context}, 0, device, false, {}, linearProbe(), {}, {}, "", 0x2, {});
    EXPECT_GT(countColour(image, qRgb(255, 255, 0), image.rect()), 3);

    QImage table(400, 200, QImage::Format_ARGB32_Premultiplied);
    table.fill(Qt::gray);
    const exam::Device small{1.0, 300, 300}; // E = 25 × 400 / 200 = 50
    drawCaptureOverlays(table, {context}, 0, small, false, {}, linearProbe(), {}, {}, "", 0x10,
                        {CalculationRow{"EF", "55 %", {"EDV"}, {"120 ml"}}});
    // The table's box sits in the top-left corner.
    EXPECT_NE(table.pixel(20, 20), QColor(Qt::gray).rgb());
    EXPECT_EQ(table.pixel(399, 199), QColor(Qt::gray).rgb());
}

TEST(CaptureOverlays, OrientationMarkerInTheCorner) {
    BView view;
    view.originX = -1000;
    view.originY = 500;
    view.width = 40000;
    view.height = 40000;
    view.unit = 30;
    view.pixelSize = 100;
    view.corner = true;
    EXPECT_EQ(orientationMarkerPosition(linearProbe(), view), QPointF(-1000, 500));
    view.corner = false;
    const QPointF clamped = orientationMarkerPosition(linearProbe(), view);
    // Inside the view, at least half a marker (1.5 mm) from its edges.
    EXPECT_GE(clamped.x(), -1000 + 1500);
    EXPECT_LE(clamped.x(), 39000 - 1500);
    EXPECT_GE(clamped.y(), 500 + 1500);
}

TEST(CaptureOverlays, ScalesOfAnEmptyBReplayStillDrawTheMarker) {
    exam::Context context = bContext();
    context.view->zoom = 150;
    QImage image = blank();
    drawCaptureOverlays(image, {context}, 0, device, false, {}, linearProbe(), {}, {},
                        ":/orientation_marker.svg", 0x1, {});
    EXPECT_GT(countColour(image, qRgb(255, 255, 255), QRect(0, 0, 20, 20)), 0);
    EXPECT_EQ(errorOf([&] {
                  drawCaptureOverlays(image, {context}, 0, device, false, {}, linearProbe(), {}, {},
                                      "/missing.svg", 0x1, {});
              }),
              "Failed to open SVG file at /missing.svg");
}

} // namespace
} // namespace qov::process

namespace qov::process {
namespace {

class NeedleScalesTest : public ::testing::Test {
protected:
    QImage draw(double margin, double steer = 20.0,
                NeedlePos position = NeedlePos{{20, 100}, {60, 500}}) {
        // Steered lines give the imaged area slanted sides the needle can run into.
        ImageInfo info = test::bInfo(1300, steer, DataType::needlePreScan);
        info.needle = NeedleGeometry{margin, boost::none, NeedleSize{1, 2, 50, 20.0}};
        const auto map = InfoMap::make({{1, info}});
        auto tag = std::make_shared<FrameTag>();
        tag->streamId = 1;
        tag->timestamp = 1000;
        tag->needle = position;
        auto set = std::make_shared<std::vector<LoadedImage>>();
        set->emplace_back(0, tag, 1, map,
                          [](const ImageInfo&, std::uint32_t, std::uint64_t) { return nullptr; });
        StoredReplay replay;
        replay.images = set;
        exam::Context context;
        context.viewport = {0, 0, 400, 400};
        context.view = exam::ViewSettings{Flip::none, ViewPort{0, 50000, 0}, 0.0};
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        drawCaptureOverlays(image, {context}, 0, device, false, {}, test::linearProbe(), replay, {},
                            ":/orientation_marker.svg", 0x1, {});
        return image;
    }
};

TEST_F(NeedleScalesTest, NeedleNearTheEdgeIsRedWithoutMarks) {
    const QImage clear = draw(0.5);
    const QImage close = draw(1000);
    const QRgb green = qRgb(0, 255, 0);
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_GT(countColour(clear, green, clear.rect()), 20);
    EXPECT_EQ(countColour(clear, red, clear.rect()), 0);
    EXPECT_GT(countColour(close, red, close.rect()), 20);
    EXPECT_EQ(countColour(close, green, close.rect()), 0);
    // The clear needle carries its aperture and throw marks besides the line.
    EXPECT_GT(countColour(clear, green, clear.rect()), countColour(close, red, close.rect()));
}

// Unsteered, the visible area is a rectangle with no slanted side: the needle is measured
// against the closing edge, which must be a real side, not the null edge of a polygon whose
// last point repeats its first.
TEST_F(NeedleScalesTest, UnsteeredLinearNeedleInsideIsGreenWithMarks) {
    const QRgb green = qRgb(0, 255, 0);
    const QRgb red = qRgb(255, 0, 0);
    const QImage inside = draw(2.0, 0.0);
    EXPECT_GT(countColour(inside, green, inside.rect()), 20);
    EXPECT_EQ(countColour(inside, red, inside.rect()), 0);

    // Its tip about a millimetre under the skin, within the 2 mm margin.
    const QImage atEdge = draw(2.0, 0.0, NeedlePos{{20, 5}, {24, 30}});
    EXPECT_GT(countColour(atEdge, red, atEdge.rect()), 0);
    EXPECT_EQ(countColour(atEdge, green, atEdge.rect()), 0);
}

} // namespace
} // namespace qov::process

namespace qov::process {
namespace {

QImage drawSpectrum(const std::shared_ptr<const InfoMap>& map, const GateInfo& gate,
                    bool gated = true) {
    StoredReplay replay;
    replay.sweep = test::loadedSet(test::spectralFrames(map, 1, 8));
    replay.frame = {replay.sweep->back().time(), replay.sweep->back().time() + 16'000'000};
    exam::Context context;
    context.context = ContextType::spectrum;
    context.viewport = {0, 0, 400, 200};
    if (gated) {
        context.spectrum = exam::SpectrumLayout{gate, TimeFrame{0.0, 1.0}, boost::none};
    }
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    drawCaptureOverlays(image, {context}, 0, device, false, {}, linearProbe(), replay, {}, "", 0x1,
                        {});
    return image;
}

int whiteRow(const QImage& image) {
    // A row light from edge to edge: the velocity baseline (antialiased, so maybe grey).
    for (int y = 0; y < image.height(); ++y) {
        int light = 0;
        for (int x = 100; x < 300; ++x) {
            const QRgb c = image.pixel(x, y);
            light += qRed(c) >= 100 && qGreen(c) >= 100 && qBlue(c) >= 100;
        }
        if (light == 200) {
            return y;
        }
    }
    return -1;
}

TEST(SpectrumScales, VelocityRulerOnlyForVelocityGates) {
    const auto pw = test::mapOf(test::pwInfo(64, 16));
    // Centred on 0 cm/s, so the baseline crosses the middle.
    const QImage doppler = drawSpectrum(
        pw, GateInfo{Quantity(0.385, UnitType::mPerS), Quantity(-0.385, UnitType::mPerS)});
    EXPECT_NEAR(whiteRow(doppler), 100, 1);
    // The current-frame dot sits on the top edge.
    EXPECT_GT(countColour(doppler, QColor("green").rgb(), QRect(0, 0, 400, 60)), 0);

    const auto m = test::mapOf(test::mInfo());
    const OptionalGate depth = dataRange(*m, boost::none);
    ASSERT_TRUE(depth);
    const QImage mmode = drawSpectrum(m, *depth);
    EXPECT_EQ(whiteRow(mmode), -1);
    EXPECT_GT(countColour(mmode, QColor("green").rgb(), QRect(0, 0, 400, 60)), 0);

    // Frames that describe no spectral stream leave nothing to validate the gate against.
    ImageInfo notSpectral = test::pwInfo(64, 16);
    notSpectral.type = DataType::colorPreScan;
    EXPECT_EQ(errorOf([&] { drawSpectrum(test::mapOf(notSpectral), depth.get()); }),
              "Unable to create validated gate size");
}

TEST(SpectrumScales, AStoredGateCountsOnlyWithTheGateFlag) {
    const auto pw = test::mapOf(test::pwInfo(64, 16));
    // A gate shifted up: the baseline sits below the middle while the flag says it was stored.
    const GateInfo shifted{Quantity(0.6, UnitType::mPerS), Quantity(-0.17, UnitType::mPerS)};
    const QImage stored = drawSpectrum(pw, shifted, true);
    // The low label covers the left of the baseline: look at the right half only.
    const QImage right = stored.copy(200, 0, 200, 200).scaled(400, 200);
    EXPECT_NEAR(whiteRow(right), 200 * 60 / 77, 2);
    // Without the flag the stale values are ignored: the full, centred range is shown.
    EXPECT_NEAR(whiteRow(drawSpectrum(pw, shifted, false)), 100, 1);
}

// A B picture of 400 × 400 pixels over 50 mm: 125 µm per pixel, element 20 of the linear
// test probe at x = 95.6 px.
class DopplerGateTest : public ::testing::Test {
protected:
    static ImageInfo pw() {
        ImageInfo info = test::pwInfo(64, 16);
        info.lines = {{20, 20, 0}, {20, 20, 0}};
        info.roi = prescan::ROI{0, 0, 200, 260};
        return info;
    }

    QImage draw(const ImageInfo& stream, unsigned flip, bool gated) {
        StoredReplay replay;
        replay.sweep = test::loadedSet(test::spectralFrames(test::mapOf(stream), 1, 2));
        exam::Context b;
        b.viewport = {0, 0, 400, 400};
        b.view = exam::ViewSettings{static_cast<Flip>(flip), ViewPort{0, 50000, 0}, 0.0};
        exam::Context spectrum;
        spectrum.context = ContextType::spectrum;
        if (gated) {
            spectrum.spectrum = exam::SpectrumLayout{
                GateInfo{Quantity(0.385, UnitType::mPerS), Quantity(-0.385, UnitType::mPerS)},
                TimeFrame{}, boost::none};
        }
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        drawCaptureOverlays(image, {b, spectrum}, 0, device, false, {}, test::linearProbe(), replay,
                            {}, ":/orientation_marker.svg", 0x1, {});
        return image;
    }
};

/// Yellowish pixels, antialiased edges included.
int yellowIn(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            n += qRed(c) > 60 && qGreen(c) > 60 && qBlue(c) < 30;
        }
    }
    return n;
}

TEST_F(DopplerGateTest, MarksFollowTheBeamAndTheFlip) {
    const QImage plain = draw(pw(), 0, true);
    EXPECT_GT(yellowIn(plain, QRect(85, 0, 22, 400)), 20);
    EXPECT_EQ(yellowIn(plain, QRect(150, 0, 250, 400)), 0);

    const QImage mirrored = draw(pw(), 1, true);
    EXPECT_GT(yellowIn(mirrored, QRect(293, 0, 22, 400)), 20);
    EXPECT_EQ(yellowIn(mirrored, QRect(0, 0, 250, 400)), 0);

    // No spectral stream in the frames: no gate, and nothing to fail on.
    ImageInfo colour = pw();
    colour.type = DataType::colorPreScan;
    const QImage none = draw(colour, 0, true);
    EXPECT_EQ(yellowIn(none, none.rect()), 0);
}

} // namespace
} // namespace qov::process
