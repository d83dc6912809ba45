/*
 * Checks how a gradient image becomes a table of colours per level, and what the table holds when
 * the image is missing.
 */
#include "gui/probemodels/TemperatureColors.h"

#include "core/testsupport/LogRecords.h"

#include <QImage>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

// Row y of a three-row image has red y: levels pick rows from the bottom up.
TEST(TemperatureColorsTest, LevelsPickRowsFromTheBottomRoundingHalvesUp) {
    QImage map(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Only the first column has no green, so a colour taken from another column fails the
            // comparison.
            map.setPixelColor(x, y, QColor(y, x == 0 ? 0 : 200, 0));
        }
    }
    const TemperatureColors colors = temperatureColorsOf(map);
    // Level 25 lies at 0.75 * 2 = 1.5 from the top and rounds to row 2; level 26 lies at 1.48 and
    // gives row 1.
    const struct {
        int level;
        int row;
    } cases[] = {{0, 2}, {24, 2}, {25, 2}, {26, 1}, {50, 1}, {74, 1}, {75, 1}, {76, 0}, {100, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(colors[static_cast<std::size_t>(c.level)], QColor(c.row, 0, 0))
            << "level " << c.level;
    }
}

TEST(TemperatureColorsTest, AnImageThatCannotBeLoadedGivesRedAndIsLogged) {
    const test::LogRecords errors(log::Level::error);
    const TemperatureColors colors = loadTemperatureColors(QStringLiteral("/no/such/map.png"));
    for (const QColor& color : colors) {
        EXPECT_EQ(color, QColor(255, 0, 0));
    }
    // One message for the whole load, not one per level.
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(errors.texts()[0], "Failed to load temperature map from /no/such/map.png");
}

} // namespace
} // namespace qov::model
