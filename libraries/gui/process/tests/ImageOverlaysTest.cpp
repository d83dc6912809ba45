#include "gui/process/overlay/ImageOverlays.h"
#include "gui/process/overlay/ColorScheme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace qov::process {
namespace {

TEST(ImageOverlays, ColourBarIsTheLargestCentredBar) {
    const QRectF wide = colourBarOutline(QRectF(0, 0, 300, 200)).boundingRect();
    EXPECT_EQ(wide, QRectF(112.5, 0, 75, 200));
    const QRectF narrow = colourBarOutline(QRectF(10, 20, 10, 200)).boundingRect();
    EXPECT_DOUBLE_EQ(narrow.width(), 10);
    EXPECT_NEAR(narrow.height(), 26.667, 1e-3);
    EXPECT_DOUBLE_EQ(narrow.center().y(), 120);
    const QPolygonF outline = colourBarOutline(QRectF(0, 0, 24, 64));
    EXPECT_EQ(outline, QPolygonF({{0, 0}, {0, 64}, {24, 64}, {24, 0}}));
}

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
    EXPECT_EQ(legendLabels(colourInfo(CfiType::velocity, false)),
              LegendLabels("61.6 cm/s", "-61.6 cm/s"));
    EXPECT_EQ(legendLabels(colourInfo(CfiType::velocity, true)),
              LegendLabels("-61.6 cm/s", "61.6 cm/s"));
    EXPECT_EQ(legendLabels(colourInfo(CfiType::power, false)), LegendLabels("2.5 kHz", ""));

    ImageInfo noMap = colourInfo(CfiType::velocity, false);
    noMap.map = boost::none;
    EXPECT_EQ(legendLabels(noMap), LegendLabels());
    ImageInfo noFrequency = colourInfo(CfiType::velocity, false);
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
            QPainter painter(&out);
            fillWithImage(painter, QPolygonF(QRectF(0, 0, 10, 20)), map, turned);
            EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
        }
        const QRgb top = turned ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
        const QRgb bottom = turned ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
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
