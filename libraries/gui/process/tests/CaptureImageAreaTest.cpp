/*
 * Checks that a capture's image area is the union of its context viewports, and null without
 * contexts.
 */
#include "gui/process/capture/CaptureImageArea.h"

#include <gtest/gtest.h>

namespace qov::process {
namespace {

TEST(CaptureImageAreaTest, UnitesTheContextRectangles) {
    exam::Capture capture;
    EXPECT_TRUE(captureImageArea(capture).isNull());
    capture.contexts.resize(2);
    capture.contexts[0].viewport = {10, 20, 400, 300};
    capture.contexts[1].viewport = {10, 320, 600, 100};
    // QRect corners are inclusive: right is 10 + 600 - 1 = 609, bottom 320 + 100 - 1 = 419.
    EXPECT_EQ(captureImageArea(capture), QRect(QPoint(10, 20), QPoint(609, 419)));
    capture.contexts[1].viewport = {0, 0, 0, 0};
    EXPECT_EQ(captureImageArea(capture), QRect(10, 20, 400, 300)) << "an empty one adds nothing";
}

} // namespace
} // namespace qov::process
