/*
 * Checks how pictograms are found and drawn, and how header text, annotations and scale labels are
 * painted. The drawing tests paint on small in-memory images and then sample single pixels or
 * count bright ones, so they depend on position and colour but not on exact glyph shapes. Where a
 * painter sits in its own block, the block ends it before the pixels are read.
 */
#include "gui/process/overlay/CaptureTexts.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/process/overlay/OverlayUnit.h"
#include "gui/process/overlay/ScaleTicks.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>

namespace qov::process {
namespace {

using test::errorOf;

// QImage leaves new pixels uninitialised, so the fill is what makes the later colour checks
// repeatable.
QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

TEST(CaptureTexts, PictogramSources) {
    // The caller's map supplies "own". "breast_depth" is not in it and resolves to the built-in
    // file with the suffix "_left".
    const PictogramMap map{{"own", "<svg/>"}};
    EXPECT_EQ(pictogramBytes(map, "own"), QByteArray("<svg/>"));
    EXPECT_EQ(pictogramBytes(map, "breast_depth"), pictogramSvg("breast_depth_left"));
    EXPECT_FALSE(pictogramSvg("breast_depth_left").isEmpty());
    // This path would lead back to an existing file, yet an id with path parts is refused.
    EXPECT_TRUE(pictogramSvg("../pictograms/breast_depth_left").isEmpty());
    EXPECT_EQ(errorOf([&] { pictogramBytes(map, "x"); }), "Unable to find pictogram 'x'");
}

TEST(CaptureTexts, PictogramFilesAreFoundByPlainIdOnly) {
    EXPECT_EQ(pictogramPath("breast_depth_left"), ":/pictograms/breast_depth_left.svg");
    EXPECT_EQ(pictogramBytes("breast_depth_left"), pictogramSvg("breast_depth_left"));
    // The one-argument lookup reports an unknown id with empty bytes, whereas the lookup with a
    // map throws.
    EXPECT_TRUE(pictogramBytes("no_such_pictogram").isEmpty());
    // The first id would reach the probe marker, a resource outside the pictogram folder.
    // Separators of both kinds, a bare parent step and an empty id must give no path either.
    for (const char* id : {"../probe_marker", "a/b", "a\\b", "..", ""}) {
        EXPECT_TRUE(pictogramPath(id).isEmpty()) << id;
        EXPECT_TRUE(pictogramBytes(id).isEmpty()) << id;
    }
    QStringList names = pictogramNames();
    // Sorting keeps the check independent of the listing order. The list is complete, so a new
    // pictogram in these resources has to be added here.
    names.sort();
    EXPECT_EQ(names, (QStringList{"breast_depth_left", "crlf_lines"}));
}

TEST(CaptureTexts, PictogramFilesAreReadWithUnixLineEndings) {
    const std::string expected = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" "
                                 "height=\"20\">\n<rect width=\"20\" height=\"20\" "
                                 "fill=\"#00ff00\"/>\n</svg>\n";
    // Both ways of reading must deliver the same bytes with bare line feeds.
    EXPECT_EQ(pictogramSvg("crlf_lines").toStdString(), expected);
    EXPECT_EQ(pictogramBytes(PictogramMap{}, "crlf_lines").toStdString(), expected);
}

TEST(CaptureTexts, PictogramsDrawScaledAndFailWithTheirId) {
    QImage image = blank(200, 200);
    const QRect viewport(0, 0, 100, 100);
    const exam::Device device{2.0, 1080, 1920};
    exam::CapturePictogram pictogram;
    pictogram.name = "breast_depth";
    pictogram.position = QPointF(50, 50);
    pictogram.size = QSizeF(40, 40);
    // A default QSizeF is invalid, so the probe comes without a size of its own and must still
    // appear at the relative centre.
    pictogram.probe = exam::PictogramProbe{QPointF(0.5, 0.5), QSizeF(), 0.0};
    // Marker positions are fractions of the pictogram: 60 + 0.9 × 80 = 132, and a size of 0.1 × 80
    // = 8 pixels puts the sampled point in its middle.
    pictogram.markers = {{QPointF(0.9, 0.9), QSizeF(0.1, 0.1)}};
    {
        QPainter painter(&image);
        drawPictograms(painter, image.size(), viewport, device, {pictogram}, {},
                       ":/probe_marker.svg");
    }
    // Scaled by 2: the pictogram spans (60, 60)-(140, 140); its left half is filled in
    // the pictogram colour, the probe in orange at the centre, the marker near the corner.
    EXPECT_EQ(QColor(image.pixel(70, 70)), QColor("deepskyblue"));
    EXPECT_EQ(QColor(image.pixel(100, 100)), QColor(245, 147, 36));
    EXPECT_EQ(QColor(image.pixel(132, 132)), QColor(245, 147, 36));
    EXPECT_EQ(QColor(image.pixel(30, 30)), QColor(Qt::black));

    pictogram.name = "x";
    // Qt allows one active painter per image, so this one can start because the earlier block has
    // closed. It is used again after the first exception.
    QPainter painter(&image);
    EXPECT_EQ(errorOf([&] {
                  drawPictograms(painter, image.size(), viewport, device, {pictogram}, {},
                                 ":/probe_marker.svg");
              }),
              "Error while drawing pictogram 'x': Unable to find pictogram 'x'");
    // With the name valid again, drawing gets as far as the probe, and the error names the probe's
    // file instead of the pictogram.
    pictogram.name = "breast_depth";
    EXPECT_EQ(errorOf([&] {
                  drawPictograms(painter, image.size(), viewport, device, {pictogram}, {},
                                 "/missing.svg");
              }),
              "Error while drawing pictogram probe from '/missing.svg': Failed to open SVG file "
              "at /missing.svg");
}

TEST(CaptureTexts, HeaderFontSizes) {
    QImage image = blank(600, 100);
    QPainter painter(&image);
    // drawHeader leaves its last font on the painter, which is how the test can read the title's
    // size and weight.
    drawHeader(painter, image.size(), {TextBox{"Last, First", 200, 50, 0, 0}}, {}, {},
               TextBox{"Title", 200, 50, 200, 0});
    // The title's font is the one left set.
    EXPECT_EQ(painter.font().pixelSize(), 11);
    EXPECT_TRUE(painter.font().bold());
    setOverlayFont(painter, true, static_cast<float>(100 * 0.5));
    EXPECT_EQ(painter.font().pixelSize(), 17);
    // family() returns the family asked for and not the one the system substitutes, so the font
    // need not be installed.
    EXPECT_EQ(painter.font().family(), "Calibri");
}

TEST(CaptureTexts, HeaderAndAnnotationsDrawText) {
    QImage image = blank(600, 100);
    {
        QPainter painter(&image);
        drawHeader(painter, image.size(), {TextBox{"Last, First", 200, 100, 0, 0}}, {}, {},
                   TextBox{});
    }
    int white = 0;
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 100; ++y) {
            // The comparison adds 1 for a bright pixel. The low limit of 20 leaves room for
            // different fonts and smoothing.
            white += qRed(image.pixel(x, y)) > 128;
        }
    }
    EXPECT_GT(white, 20);

    QImage annotated = blank(200, 200);
    annotated.fill(Qt::gray);
    {
        QPainter painter(&annotated);
        // The box at (50, 50) is scaled by 2 and lands on pixel (100, 100), the one compared
        // below.
        drawCaptureAnnotations(painter, annotated.size(), QRect(0, 0, 100, 100),
                               exam::Device{2.0, 1080, 1920}, {TextBox{"Cyst", 40, 20, 50, 50}});
    }
    // A translucent box around the centre, nothing far from it.
    EXPECT_NE(annotated.pixel(100, 100), annotated.pixel(5, 5));
}

TEST(ScaleLabels, RightSideFlagAndClamping) {
    // Counts nearly white pixels. QRect's right() and bottom() are the last pixels inside, hence
    // the inclusive loops.
    const auto whiteIn = [](const QImage& image, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                n += qRed(image.pixel(x, y)) > 200;
            }
        }
        return n;
    };
    const boost::optional<ScaleLabel> label = ScaleLabel{500, Quantity(4, UnitType::cm)};
    for (bool right : {false, true}) {
        QImage image = blank(400, 200);
        {
            QPainter painter(&image);
            setOverlayFont(painter, false, 60);
            drawScaleLabel(painter, label, right, image.size(), 0, 60);
        }
        const QRect left(0, 0, 200, 200);
        const QRect rightHalf(200, 0, 200, 200);
        EXPECT_GT(whiteIn(image, right ? rightHalf : left), 10) << right;
        // The opposite half must be entirely free of text, so a label drawn on both sides or
        // across the middle fails.
        EXPECT_EQ(whiteIn(image, right ? left : rightHalf), 0) << right;
        // y 500 lies below the picture: the label is clamped inside it.
        EXPECT_GT(whiteIn(image, QRect(0, 100, 400, 100)), 10) << right;
    }
    QImage image = blank(40, 40);
    QPainter painter(&image);
    // An absent label is a valid input and paints nothing.
    drawScaleLabel(painter, boost::none, false, image.size(), 0, 60);
    EXPECT_EQ(whiteIn(image, image.rect()), 0);
}

} // namespace
} // namespace qov::process
