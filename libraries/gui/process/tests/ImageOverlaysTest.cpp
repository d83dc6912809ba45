/*
 * Checks the drawing helpers for overlays: the shape of the colour bar, the texts at its ends,
 * image fills and fixed colours. The main rule is that the colour bar and the pulsed-wave strip
 * agree on the velocity range for the same PRF and transmit frequency. To test it, the label texts
 * are parsed back into numbers and compared with both the formula and the strip's own range. One
 * test reads the shipped sequence from the embedded resources, so those must be initialised before
 * the file is opened.
 */
#include "gui/process/overlay/ImageOverlays.h"
#include "gui/process/offline/GateSize.h"
#include "gui/process/overlay/ColorScheme.h"
#include "resources/Resources.h"

#include <yaml-cpp/yaml.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace qov::process {
namespace {

TEST(ImageOverlays, ColourBarIsTheLargestCentredBar) {
    const QRectF wide = colourBarOutline(QRectF(0, 0, 300, 200)).boundingRect();
    // The bar keeps the ratio 24:64. A height of 200 gives a width of 75, centred at (300 - 75) /
    // 2 = 112.5; in the narrow case the width of 10 is the limit and the height becomes 10 x 64 /
    // 24.
    EXPECT_EQ(wide, QRectF(112.5, 0, 75, 200));
    const QRectF narrow = colourBarOutline(QRectF(10, 20, 10, 200)).boundingRect();
    EXPECT_DOUBLE_EQ(narrow.width(), 10);
    EXPECT_NEAR(narrow.height(), 26.667, 1e-3);
    EXPECT_DOUBLE_EQ(narrow.center().y(), 120);
    const QPolygonF outline = colourBarOutline(QRectF(0, 0, 24, 64));
    // The polygon comparison includes point order: down the left side first, then back up the
    // right, without repeating the first point.
    EXPECT_EQ(outline, QPolygonF({{0, 0}, {0, 64}, {24, 64}, {24, 0}}));
}

// Builds the least a colour legend needs: a sound speed, a PRF in kHz, a transmit frequency in MHz
// and map settings. Tests then remove one part at a time.
ImageInfo colourInfo(CfiType type, bool invert) {
    ImageInfo info;
    info.type = DataType::colorPreScan;
    info.vsound = 1540;
    info.color = ColorInfo{};
    info.color->type = type;
    info.color->prf = type == CfiType::velocity ? 4.0 : 2.5;
    info.color->txFrequency = 5.0;
    info.map = MapSettings{};
    info.map->mapInvert = invert;
    return info;
}

TEST(ImageOverlays, LegendLabels) {
    // The aliasing velocity, c × prf / (4 f0): 1540 × 4000 / (4 × 5e6) m/s.
    EXPECT_EQ(legendLabels(colourInfo(CfiType::velocity, false)),
              LegendLabels("30.8 cm/s", "-30.8 cm/s"));
    EXPECT_EQ(legendLabels(colourInfo(CfiType::velocity, true)),
              LegendLabels("-30.8 cm/s", "30.8 cm/s"));
    // Power has no sign, so the bar shows the PRF at one end and leaves the other empty.
    EXPECT_EQ(legendLabels(colourInfo(CfiType::power, false)), LegendLabels("2.5 kHz", ""));

    ImageInfo noMap = colourInfo(CfiType::velocity, false);
    noMap.map = boost::none;
    EXPECT_EQ(legendLabels(noMap), LegendLabels());
    ImageInfo noFrequency = colourInfo(CfiType::velocity, false);
    // The frequency is the divisor in the velocity formula, so zero has to give empty labels
    // instead of an infinite value.
    noFrequency.color->txFrequency = 0;
    EXPECT_EQ(legendLabels(noFrequency), LegendLabels());

    ImageInfo strain;
    strain.type = DataType::strainPreScan;
    EXPECT_EQ(legendLabels(strain), LegendLabels());
    strain.map = MapSettings{};
    EXPECT_EQ(legendLabels(strain), LegendLabels("S", "H"));

    ImageInfo b;
    b.type = DataType::bPreScan;
    b.map = MapSettings{};
    EXPECT_EQ(legendLabels(b), LegendLabels());
}

/// The ends of the colour bar, in cm/s, as the bar writes them.
std::pair<double, double> legendEnds(double prfKHz, double txMHz) {
    ImageInfo info = colourInfo(CfiType::velocity, false);
    info.color->prf = prfKHz;
    info.color->txFrequency = txMHz;
    const LegendLabels labels = legendLabels(info);
    const auto number = [](const QString& text) {
        // Takes the text before the first space, which drops the unit. The value has already been
        // rounded to one decimal, hence the tolerance of 0.05 in the comparisons.
        return text.section(QLatin1Char(' '), 0, 0).toDouble();
    };
    return {number(labels.first), number(labels.second)};
}

/// The half-span of the pulsed-wave strip at the same PRF and frequency, in cm/s.
double pwHalfSpan(double prfKHz, double txMHz) {
    ImageInfo pw;
    pw.type = DataType::pwSpectrum;
    pw.vsound = 1540;
    pw.spectral = SpectralInfo{};
    // The period is a whole number of microseconds: 4 kHz gives 250 and 2.5 kHz gives 400. A PRF
    // that does not divide evenly would shift the strip's range slightly.
    pw.spectral->prp = static_cast<std::uint32_t>(std::lround(1000.0 / prfKHz)); // µs
    pw.pwDoppler = PWDopplerInfo{};
    pw.pwDoppler->txFrequency = txMHz;
    const auto range = centredVelocityRange(*InfoMap::make({{1, pw}}), boost::none);
    // A missing range becomes 0, which fails the comparison with a positive velocity instead of
    // dereferencing an empty optional.
    return range ? range->top.valueIn(UnitType::cmPerS) : 0.0;
}

TEST(ImageOverlays, ColourBarEndsAreThePulsedWaveRangeAtTheSamePrf) {
    resources::initialise();
    // The shipped colour sequence's PRF and transmit frequency, read from the embedded tree.
    QFile file(QStringLiteral(":/sequences/cfi.yml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const YAML::Node shipped = YAML::Load(file.readAll().toStdString());
    const auto prf = Quantity::parse(shipped["seq"]["cfi"]["prf"].as<std::string>());
    const auto tx = Quantity::parse(shipped["tx"]["cfi"]["freq"].as<std::string>());
    // Both values are dereferenced below, so a text that does not parse has to stop the test here.
    ASSERT_TRUE(prf && tx);

    const std::pair<double, double> cases[] = {
        {4.0, 5.0}, {2.5, 3.5}, {prf->valueIn(UnitType::kHz), tx->valueIn(UnitType::MHz)}};
    for (const auto& [prfKHz, txMHz] : cases) {
        SCOPED_TRACE(std::to_string(prfKHz) + " kHz, " + std::to_string(txMHz) + " MHz");
        // The sound speed is written in cm/s, 154000, so that the result matches the labels: 2.5
        // kHz at 3.5 MHz gives 27.5 cm/s.
        const double expected = 154000.0 * prfKHz * 1e3 / (4.0 * txMHz * 1e6);
        const auto [top, bottom] = legendEnds(prfKHz, txMHz);
        EXPECT_NEAR(top, expected, 0.05);
        EXPECT_NEAR(bottom, -expected, 0.05);
        EXPECT_NEAR(top, pwHalfSpan(prfKHz, txMHz), 0.05);
    }
    // The shipped preset (4 kHz, 4 MHz) aliases at 38.5 cm/s.
    EXPECT_EQ(legendEnds(prf->valueIn(UnitType::kHz), tx->valueIn(UnitType::MHz)),
              std::make_pair(38.5, -38.5));
}

TEST(ImageOverlays, QuantityText) {
    EXPECT_EQ(quantityText(Quantity(0.385, UnitType::mPerS), UnitType::cmPerS), "38.5 cm/s");
    EXPECT_EQ(quantityText(Quantity(4000, UnitType::Hz), UnitType::kHz), "4.0 kHz");
}

TEST(ImageOverlays, FillWithImageStretchesAndTurns) {
    QImage map(1, 2, QImage::Format_ARGB32);
    map.setPixel(0, 0, qRgb(255, 0, 0));
    map.setPixel(0, 1, qRgb(0, 0, 255));
    for (bool turned : {false, true}) {
        QImage out(10, 20, QImage::Format_ARGB32);
        out.fill(Qt::black);
        {
            // The painter has to end before the pixels are read, which is what the inner scope
            // ensures.
            QPainter painter(&out);
            fillWithImage(painter, QPolygonF(QRectF(0, 0, 10, 20)), map, turned);
            // The fill must not leave its image brush behind, or later shapes drawn with the same
            // painter would be filled too.
            EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
        }
        const QRgb top = turned ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
        const QRgb bottom = turned ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
        // Rows 2 and 17 lie well away from the seam at row 10, where the two stretched map pixels
        // meet and could blend.
        EXPECT_EQ(out.pixel(5, 2), top) << turned;
        EXPECT_EQ(out.pixel(5, 17), bottom) << turned;
    }
}

TEST(ImageOverlays, SchemeColours) {
    EXPECT_EQ(ColorScheme::highlightStrong(), QColor(244, 119, 33));
    EXPECT_EQ(ColorScheme::pictogram(), QColor(0, 191, 255));
    EXPECT_EQ(ColorScheme::darkOverlay().alpha(), 187);
}

} // namespace
} // namespace qov::process
