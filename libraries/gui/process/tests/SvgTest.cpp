/*
 * Checks SVG editing done on the text itself: recolouring, rotating and flipping change a QString
 * in place, and rendering turns the text into an image. Errors are compared by their full message,
 * since each one names the part of the text that was at fault.
 */
#include "gui/process/overlay/Svg.h"

#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>

namespace qov::svg {
namespace {

using test::errorOf;

// The second piece needs the ~ delimiter: its rgb(1,2,3)" contains the characters that would end a
// plain raw string.
const QString drawing = QStringLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30" viewBox="0 0 40 30">)"
    R"~(<g><rect width="40" height="30" fill="#ABCDEF" style="stroke:rgb(1,2,3)"/>)~"
    R"(<rect width="1" height="1" fill="none"/></g></svg>)");

TEST(Svg, Recolour) {
    QString text = drawing;
    // The colour is replaced both as an attribute and inside a style, whatever its notation;
    // "none" must stay, or unfilled shapes would be painted over.
    recolour(text, 1);
    EXPECT_TRUE(text.contains(R"(fill="#f59324")"));
    EXPECT_TRUE(text.contains("stroke:#f59324"));
    EXPECT_TRUE(text.contains(R"(fill="none")"));
    text = drawing;
    recolour(text, 0);
    EXPECT_TRUE(text.contains(R"(fill="#00bfff")"));
}

TEST(Svg, TransformsOnTheFirstGroup) {
    EXPECT_EQ(viewBoxSize(drawing), std::make_pair(40, 30));
    QString rotated = drawing;
    rotate(rotated, 90);
    // The turn is about the centre of the view box, 40 / 2 and 30 / 2.
    EXPECT_TRUE(rotated.contains(R"~(<g transform="rotate(90 20 15)">)~"));
    QString flipped = drawing;
    flip(flipped, 3);
    // Flip 3 mirrors both axes. Scaling by -1 moves the drawing to negative coordinates, and the
    // translation by its size brings it back.
    EXPECT_TRUE(flipped.contains(R"~(transform="translate(40,30) scale(-1,-1)")~"));
    // A second transform is refused, not combined with the first.
    EXPECT_EQ(
        errorOf([&] { flip(flipped, 1); }),
        R"~(SVG already contains transform element: transform="translate(40,30) scale(-1,-1)")~");
    QString unchanged = drawing;
    flip(unchanged, 0);
    EXPECT_EQ(unchanged, drawing);
}

TEST(Svg, Errors) {
    EXPECT_EQ(errorOf([] { viewBoxSize("<svg>"); }), R"(Failed to find 'viewBox="')");
    EXPECT_EQ(errorOf([] { viewBoxSize(R"(viewBox="0 0 4)"); }),
              R"(Failed to find closing quotes for 'viewBox="')");
    // The double space counts as an empty entry, which makes five.
    EXPECT_EQ(errorOf([] { viewBoxSize(R"(viewBox="0  0 4 3")"); }),
              "Coordinate string does not have 4 entries: 0  0 4 3");
    // Positions count from 0, so the third entry is at 2.
    EXPECT_EQ(errorOf([] { viewBoxSize(R"(viewBox="0 0 4.5 3")"); }),
              "Coordinate string: 0 0 4.5 3 has non-integer entry 4.5 at 2");
    // The view box here is valid, so the missing group is what stops the rotation.
    EXPECT_EQ(errorOf([] {
                  QString text = R"(viewBox="0 0 4 3")";
                  rotate(text, 1);
              }),
              "Failed to find '<g'");
    EXPECT_EQ(errorOf([] { readSvgFile("/nonexistent/marker.svg"); }),
              "Failed to open SVG file at /nonexistent/marker.svg");
}

TEST(Svg, RenderKeepsAspect) {
    const QString wide = QStringLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">)"
        R"(<rect width="100" height="50" fill="#ff0000"/></svg>)");
    // The smaller factor wins: 40 / 100 = 0.4 against 40 / 50 = 0.8, which gives 40 by 20 with no
    // padding.
    const QImage image = render(wide, QSizeF(40, 40));
    EXPECT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(image.pixel(20, 10), qRgb(255, 0, 0));
}

} // namespace
} // namespace qov::svg
