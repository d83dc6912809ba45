/*
 * Tests how a display rectangle and a depth window become a pixel size and an origin, including
 * input that spans no area.
 */
#include "core/parameter/ViewTransform.h"

#include <gtest/gtest.h>

#include <limits>

namespace qov::parameter {
namespace {

// (61000 - 1000) / 600 rows gives 100 per pixel. Half of 400 columns is 20000, so the left edge is
// 500 - 20000 = -19500.
TEST(ViewTransform, DepthFillsHeightAndColumnsCentreOnOffset) {
    const ScanConvert s = scanConvertFromViewPort({0, 0, 400, 600}, {1000.0, 61000.0, 500.0});
    EXPECT_DOUBLE_EQ(s.pixelSize, 100.0);
    EXPECT_DOUBLE_EQ(s.originX, 500.0 - 20000.0);
    EXPECT_DOUBLE_EQ(s.originY, 1000.0);
    EXPECT_EQ(viewportToScanConvert({0, 0, 400, 600}, {1000.0, 61000.0, 500.0}), s);
}

// A zero width or height, an empty or reversed window and a NaN bound all give zeros, not a
// division by zero or a negative pixel size.
TEST(ViewTransform, EmptyRectOrWindowGivesZeros) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Rect rect;
        ViewPort view;
    } cases[] = {{{0, 0, 0, 600}, {0, 100, 0}},
                 {{0, 0, 400, 0}, {0, 100, 0}},
                 {{0, 0, 400, 600}, {100, 100, 0}},
                 {{0, 0, 400, 600}, {200, 100, 0}},
                 {{0, 0, 400, 600}, {nan, 100, 0}}};
    for (const auto& c : cases) {
        EXPECT_EQ(scanConvertFromViewPort(c.rect, c.view), ScanConvert{});
    }
}

} // namespace
} // namespace qov::parameter
