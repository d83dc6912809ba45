/*
 * Checks the painters that put text and overlays on exported pictures. The header tests compare
 * computed cells without painting, and the overlay tests run the painters on small images.
 * Failures are compared as text: errorOf runs a callable and gives the message of its exception,
 * or "no error".
 */
#include "gui/process/overlay/Painters.h"

#include "core/testsupport/ErrorOf.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace qov::process {
namespace {

using test::errorOf;

// Fills in a value for each item, so that the flags alone decide which texts appear in the layout.
DemographicHeader header(int flags) {
    auto fields = std::make_shared<exam::FieldInfo>();
    fields->texts = {{"last name", "Doe"},           {"first name", "Jane"},
                     {"patient id", "P-7"},          {"gender", "f"},
                     {"institution name", "Clinic"}, {"institution address", "1 Road"},
                     {"operator last name", "Last"}, {"operator first name", "First"}};
    fields->dates = {{"date of birth", QDate(1980, 12, 1)}};
    DemographicHeader painter;
    painter.fields = fields;
    painter.sessionTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    painter.demographics = flags;
    painter.applicationName = "abdomen";
    painter.probeModel = "L7";
    return painter;
}

// The separator appears only between two non-empty parts, so a missing one leaves no stray slash.
TEST(Painters, JoinNonEmpty) {
    EXPECT_EQ(joinNonEmpty("a", "b", '/'), "a/b");
    EXPECT_EQ(joinNonEmpty("", "b", '/'), "b");
    EXPECT_EQ(joinNonEmpty("a", "", '/'), "a");
    EXPECT_EQ(joinNonEmpty("", "", '/'), "");
}

TEST(Painters, HeaderLayout) {
    // 0x7ff sets bits 0 to 10, which selects the eleven header items.
    const auto all = header(0x7ff).layout(QSize(1920, 135));
    ASSERT_EQ(all.left.size(), 3u);
    EXPECT_EQ(all.left[0].text, "Doe, Jane");
    EXPECT_EQ(all.left[1].text, "P-7");
    // Birth date and gender share a cell. The date is written day first, so 1 December becomes
    // 01/12, and the gender is put in capitals.
    EXPECT_EQ(all.left[2].text, "01/12/1980 F");
    EXPECT_EQ(all.centre[0].text, "L7/ABDOMEN");
    EXPECT_EQ(all.centre[1].text, "Clinic");
    EXPECT_EQ(all.right[0].text, "05/03/2024 14:07:09");
    EXPECT_EQ(all.right[1].text, "Last, First");
    // The frequency is not among the fields set above; it is looked up from the probe model.
    EXPECT_EQ(all.right[2].text, "7.5MHz");
    EXPECT_EQ(all.title.text, "1 Road");
    // Cells form a grid of three columns and three rows: 1920 / 3 = 640 wide and 135 / 3 = 45
    // high. The third row on the right therefore starts at x = 2 * 640 and y = 2 * 45.
    EXPECT_DOUBLE_EQ(all.right[2].width, 640);
    EXPECT_DOUBLE_EQ(all.right[2].height, 45);
    EXPECT_DOUBLE_EQ(all.right[2].x, 1280);
    EXPECT_DOUBLE_EQ(all.right[2].y, 90);

    // Gender (0x4) and probe model (0x200) without their cell partners: neither text keeps a
    // separator.
    const auto some = header(0x4 | 0x200).layout(QSize(1920, 135));
    EXPECT_EQ(some.left[2].text, "F");
    EXPECT_EQ(some.centre[0].text, "L7");
    // An unselected item leaves an empty text in its cell, so the other rows keep their places.
    EXPECT_EQ(some.left[0].text, "");

    DemographicHeader big = header(0x80);
    big.probeModel = "C3";
    EXPECT_EQ(big.layout(QSize(300, 30)).right[2].text, "3.5MHz");
    // An unknown model is an error only while the frequency (0x80) is selected; with no flags the
    // same model passes.
    big.probeModel = "X";
    EXPECT_EQ(errorOf([&] { big.layout(QSize(300, 30)); }), "Cannot find probe model 'X'");
    big.demographics = 0;
    EXPECT_EQ(errorOf([&] { big.layout(QSize(300, 30)); }), "no error");
}

TEST(Painters, CaptureOverlayChoices) {
    auto capture = std::make_shared<exam::Capture>();
    capture->device = exam::Device{2.0, 1080, 1920};
    capture->labels = {TextBox{"Cyst", 40, 20, 50, 50}};
    exam::CapturePictogram pictogram;
    pictogram.name = "missing";
    pictogram.size = QSizeF(10, 10);
    capture->pictograms = {pictogram};
    const CaptureOverlayPainter painter{QRect(0, 0, 100, 100), capture, {}, ""};
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    // QImage shares its pixels until one copy is written to, so this keeps the state from before
    // any painting.
    const QImage before = image;
    QPainter p(&image);
    // With no choice set, neither the label nor the missing pictogram is touched.
    painter(p, image.size(), OverlayChoices());
    EXPECT_EQ(image, before);
    // Annotations alone never reach the missing pictogram.
    EXPECT_EQ(errorOf([&] { painter(p, image.size(), OverlayChoice::annotations); }), "no error");
    // The message names the pictogram twice because the lookup error is wrapped by the drawing
    // step.
    EXPECT_EQ(errorOf([&] { painter(p, image.size(), OverlayChoice::pictograms); }),
              "Error while drawing pictogram 'missing': Unable to find pictogram 'missing'");
}

// The order of the checks matters here: no selected overlay ends the call before the context type
// is looked at, and a vibro context is refused before its images are.
TEST(Painters, ContextOverlayNeedsImagesAndAKnownType) {
    auto capture = std::make_shared<exam::Capture>();
    capture->contexts.resize(1);
    capture->contexts[0].context = ContextType::vibro;
    const ContextOverlayPainter painter{capture, {}, Probe(), {}, "", {}};
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(errorOf([&] { painter(image, 0, StoredReplay(), OverlayChoices()); }), "no error");
    EXPECT_EQ(errorOf([&] { painter(image, 0, StoredReplay(), OverlayChoice::scales); }),
              "Replay images not captured for vibro context");
    // The capture image stores it as its context overlay.
    const ContextOverlay stored = painter;
    EXPECT_EQ(errorOf([&] { stored(image, 0, StoredReplay(), OverlayChoice::scales); }),
              "Replay images not captured for vibro context");
    // The painter shares this capture, so the change of type reaches it without building it anew.
    capture->contexts[0].context = ContextType::bColor; // no images: nothing drawn
    EXPECT_EQ(errorOf([&] { painter(image, 0, StoredReplay(), OverlayChoice::scales); }),
              "no error");
}

} // namespace
} // namespace qov::process
