/*
 * Checks how stored captures become renderable images: which loaded frames are picked, in what
 * order and with what time offsets, which errors broken input raises, and whether overlays change
 * the rendered pixels. Tests edit the shared context and capture, then call build, which copies
 * them into the series and runs the factory. Selection and error tests use frames without samples;
 * the rendering tests supply real sample blocks and render on a worker thread.
 */
#include "gui/process/capture/CaptureImageFactory.h"
#include "core/image/FrameTag.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/measure/results/ResultRows.h"
#include "gui/process/tests/GlSupport.h"
#include "gui/render/tests/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace qov::process {
namespace {

using test::errorOf;

// The context is a plain B/Color one, 400 × 400 pixels, with neither still images nor a cine
// range. Each test adds one of the two, which decides whether the capture is treated as a still or
// a cine.
class CaptureImageFactoryTest : public ::testing::Test {
protected:
    CaptureImageFactoryTest() {
        bContext.context = ContextType::bColor;
        bContext.viewport = {0, 0, 400, 400};
        bContext.view = exam::ViewSettings{Flip::none, {0.0, 50000.0, 0.0}, 0.0};
        capture.id = QUuid::createUuid();
        series.examId = QUuid::createUuid();
    }

    // A frame with identity but no samples: its size is 0 and its loader returns null. That is
    // enough where only the id, the time and the order are checked.
    LoadedImage image(std::uint32_t id, std::uint64_t time) const {
        auto tag = std::make_shared<FrameTag>();
        tag->streamId = 1;
        tag->timestamp = time;
        return LoadedImage(0, tag, id, bMap,
                           [](const ImageInfo&, std::uint32_t, std::uint64_t) { return nullptr; });
    }

    // Every call replaces the capture's contexts and the series' captures with copies, so bContext
    // and capture must be set up before the call; later edits need another build. Other fields set
    // on capture carry over.
    std::vector<CaptureImage> build(std::vector<LoadedImage> images, QString model = "L7",
                                    boost::optional<QString> adapter = boost::none) {
        auto loaded = std::make_shared<patient::LoadedImages>();
        loaded->probe.name = model;
        loaded->probe.option = adapter;
        loaded->images = std::move(images);
        capture.contexts = {bContext};
        series.captures = {capture};
        return factory.captureImages(series, loaded, {}, capture.id);
    }

    // The map knows stream 1 only, which is why the frames made in these tests carry streamId 1.
    std::shared_ptr<const InfoMap> bMap = InfoMap::make({{1, test::bInfo(1300)}});
    CaptureImageFactory factory{":/orientation_marker.svg", ":/probe_marker.svg"};
    exam::Context bContext;
    exam::Capture capture;
    exam::Series series;
};

// The context lists 8 before 7 while the frames are loaded as 7, 8. The result must follow the
// context's list, neither the load order nor the time.
TEST_F(CaptureImageFactoryTest, StillKeepsItsStillListOrder) {
    bContext.images = {exam::ImageRef{8, 2000}, exam::ImageRef{7, 1000}};
    const auto images = build({image(7, 1000), image(8, 2000)});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].still);
    EXPECT_EQ(images[0].timeOffset, 0u);
    ASSERT_TRUE(images[0].replay.images);
    ASSERT_EQ(images[0].replay.images->size(), 2u);
    EXPECT_EQ((*images[0].replay.images)[0].hardwareId(), 8u);
    EXPECT_EQ((*images[0].replay.images)[1].hardwareId(), 7u);

    bContext.images = {exam::ImageRef{7, 1000}};
    EXPECT_EQ(errorOf([&] { build({image(8, 2000)}); }), "Unable to find image ID 7, time 1000 ns");
}

TEST_F(CaptureImageFactoryTest, CineFramesInTheTrimWindow) {
    // The trim window 1500 to 3000 drops the frame at 1000 and keeps the one exactly on its end.
    // Offsets count from the first kept frame: 2000 - 2000 = 0 and 3000 - 2000 = 1000.
    bContext.range = exam::ImageRange{{1, 1000}, {3, 3000}, cine::TimeRange{1500, 3000}};
    const auto images = build({image(1, 1000), image(2, 2000), image(3, 3000)});
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].timeOffset, 0u);
    EXPECT_EQ(images[1].timeOffset, 1000u);
    EXPECT_FALSE(images[0].still);

    // A window behind the last frame selects nothing. captureImages answers with an empty list,
    // whereas captureImage must deliver one picture and so throws.
    bContext.range->trim = cine::TimeRange{3500, 4000};
    EXPECT_TRUE(build({image(1, 1000)}).empty());
    exam::Exam exam;
    exam::Session session;
    session.id = QUuid::createUuid();
    session.probeModel = "L7";
    session.captures = {capture};
    exam.sessions.push_back(session);
    exam.sessions[0].captures[0].contexts = {bContext};
    auto loaded = std::make_shared<patient::LoadedImages>();
    loaded->probe.name = "L7";
    EXPECT_EQ(errorOf([&] { factory.captureImage(exam, loaded, exam.sessions[0].id, capture.id); }),
              "Capture " + capture.id.toByteArray().toStdString() + " contains 0 images");
    // The capture's id stands in for a session id that no session has.
    EXPECT_EQ(errorOf([&] { factory.captureImage(exam, loaded, capture.id, capture.id); }),
              "Cannot find session " + capture.id.toByteArray().toStdString());
}

TEST_F(CaptureImageFactoryTest, Errors) {
    const std::string id = capture.id.toByteArray().toStdString();
    bContext.context = ContextType::spectrum;
    bContext.spectrum = exam::SpectrumLayout{{}, TimeFrame{0.0, 1.0}, boost::none};
    EXPECT_EQ(errorOf([&] { build({}); }), "Unable to find B/Color context in capture " + id);
    bContext.context = ContextType::vibro;
    bContext.images = {exam::ImageRef{7, 1000}};
    EXPECT_EQ(errorOf([&] { build({}); }), "Scan conversion impossible for vibro context");
    bContext.context = ContextType::bColor;
    // With neither a range nor image references the context counts as a still, and a still needs
    // at least one image.
    bContext.images.clear();
    EXPECT_EQ(errorOf([&] { build({}); }),
              "B/Color context contains no images for still capture " + id);
    // Names that contain path separators, and the empty name, must fail like an unknown model. The
    // context still has no images here, so the message also shows that the probe is looked up
    // before the images are.
    for (const char* model : {"../L7", "a/b", "a\\b", ""}) {
        EXPECT_EQ(errorOf([&] { build({}, model); }),
                  std::string("Cannot find probe model '") + model + "'");
    }
    // The adapter is a relative path leading to another model's definition; it must not make the
    // lookup succeed, and the error names the model.
    EXPECT_EQ(errorOf([&] { build({}, "C3", QString("../../L7/definition")); }),
              "Cannot find probe model 'C3'");
    // This set has no probe name either, so the message shows that the capture is looked up first.
    auto loaded = std::make_shared<patient::LoadedImages>();
    EXPECT_EQ(errorOf([&] { factory.captureImages(series, loaded, {}, QUuid()); }),
              "Cannot find capture {00000000-0000-0000-0000-000000000000}");
}

TEST_F(CaptureImageFactoryTest, CineWithEveryOverlayRendersOnAWorker) {
    std::vector<LoadedImage> images;
    for (std::uint32_t i = 0; i < 30; ++i) {
        // Sample values grow with the line and the frame index, so that the first and last
        // pictures differ.
        const Image image = test::makeImage(
            bMap, 1, [i](std::uint32_t line, std::uint32_t) { return std::uint8_t(line + i); });
        auto tag = std::make_shared<FrameTag>(*image.tag());
        tag->streamId = 1;
        tag->timestamp = 1000000 * (i + 1);
        // The block is captured by value because image ends with this iteration, while the loader
        // runs later during rendering.
        const auto block = image.block();
        images.emplace_back(
            image.size(), tag, i, bMap,
            [block](const ImageInfo&, std::uint32_t, std::uint64_t) { return block; });
    }
    // Without a trim all 30 frames stay. They are 1000000 ns apart, so the last offset is 30000000
    // - 1000000 = 29000000.
    bContext.range = exam::ImageRange{{0, 1000000}, {29, 30000000}, boost::none};
    const QUuid measurementId = QUuid::createUuid();
    bContext.measurementIds = {measurementId};
    bContext.annotations.push_back(
        exam::Annotation{"Cyst",
                         QSizeF(80, 30),
                         {Quantity(0, UnitType::mm), Quantity(20, UnitType::mm)},
                         {{Quantity(5, UnitType::mm), Quantity(30, UnitType::mm)}}});
    exam::Measurement distance;
    distance.id = measurementId;
    // The points lie 10 mm apart, from x = -5 to 5, in agreement with the text of 1.0 cm.
    distance.primitives = {
        exam::Primitive{"",
                        "D 1.0 cm",
                        0,
                        {{Quantity(-5, UnitType::mm), Quantity(10, UnitType::mm)},
                         {Quantity(5, UnitType::mm), Quantity(10, UnitType::mm)}}}};
    series.measurements.push_back(distance);
    exam::CapturePictogram pictogram;
    pictogram.name = "breast_depth";
    pictogram.position = QPointF(300, 300);
    pictogram.size = QSizeF(80, 80);
    pictogram.probe = exam::PictogramProbe{QPointF(0.5, 0.5), QSizeF(), 0.0};
    capture.pictograms = {pictogram};
    capture.labels = {TextBox{"Left breast", 120, 30, 200, 50}};
    capture.device = exam::Device{2.0, 1080, 1920};
    const auto built = build(images);
    ASSERT_EQ(built.size(), 30u);
    EXPECT_EQ(built.back().timeOffset, 29000000u);

    const OverlayChoices all = OverlayChoice::scales | OverlayChoice::annotations |
                               OverlayChoice::pictograms | OverlayChoice::measureTools |
                               OverlayChoice::measureValues;
    std::vector<QImage> pictures;
    test::onWorker([&] {
        for (const CaptureImage& image : built) {
            pictures.push_back(image.render(640, 480, 1, all, true, Qt::black));
        }
    });
    ASSERT_EQ(pictures.size(), 30u);
    for (const QImage& picture : pictures) {
        EXPECT_EQ(picture.size(), QSize(640, 480));
    }
    EXPECT_NE(pictures.front(), pictures.back());
    // Every overlay draws something: the plain picture differs.
    QImage plain;
    // Same frame, size and background as pictures.front(), with no overlay chosen, so a difference
    // can come only from the overlays.
    test::onWorker([&] { plain = built.front().render(640, 480, 1, {}, true, Qt::black); });
    EXPECT_NE(plain, pictures.front());
}

// A still whose B/Color context shows `shown` out of one measured distance of 12 mm.
class CaptureValuesTable : public CaptureImageFactoryTest {
protected:
    // The measurement is put into the series whatever is passed; only the ids in shown decide
    // whether the context displays it.
    std::vector<CaptureImage> stillShowing(std::vector<QUuid> shown) {
        exam::Measurement distance;
        distance.id = measured;
        distance.label = "Length";
        distance.labels = {exam::LabelRow{
            "a", "A", {exam::LabelValue{0, 12.0, static_cast<std::int32_t>(UnitType::mm)}}}};
        series.measurements = {distance};
        bContext.measurementIds = std::move(shown);
        bContext.images = {exam::ImageRef{1, 1000}};
        capture.device = exam::Device{2.0, 1080, 1920};
        const Image picture = test::makeImage(
            bMap, 1, [](std::uint32_t line, std::uint32_t) { return std::uint8_t(line); });
        auto tag = std::make_shared<FrameTag>(*picture.tag());
        tag->streamId = 1;
        tag->timestamp = 1000;
        const auto block = picture.block();
        return build({LoadedImage(
            picture.size(), tag, 1, bMap,
            [block](const ImageInfo&, std::uint32_t, std::uint64_t) { return block; })});
    }

    // How much of the top-left quarter, where the values table sits, the measure values change.
    int tableChange(const CaptureImage& image) const {
        // Both renderings use the same measure tools and differ only in the measureValues flag, so
        // the drawn distance line cancels out and the count reflects the table alone.
        QImage with;
        QImage without;
        test::onWorker([&] {
            with =
                image.render(640, 480, 1, tools | OverlayChoice::measureValues, false, Qt::black);
            without = image.render(640, 480, 1, tools, false, Qt::black);
        });
        return differing(with.copy(0, 0, 320, 120), without.copy(0, 0, 320, 120));
    }

    // Pixels that differ by more than a rounding step in some channel.
    static int differing(const QImage& a, const QImage& b) {
        // Both images must have the same size, since the loops follow a and read b at the same
        // positions. A channel difference of 8 is still ignored and 9 counts; alpha is not
        // compared.
        int count = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                const bool differs = std::abs(qRed(p) - qRed(q)) > 8 ||
                                     std::abs(qGreen(p) - qGreen(q)) > 8 ||
                                     std::abs(qBlue(p) - qBlue(q)) > 8;
                count += differs ? 1 : 0;
            }
        }
        return count;
    }

    // Serves as the measurement's id and as the id a test passes to show it; the two must match
    // for a row to appear.
    QUuid measured = QUuid::createUuid();
    const OverlayChoices tools = OverlayChoice::measureTools;
};

TEST_F(CaptureValuesTable, RowsAreTheContextsResultRows) {
    const auto images = stillShowing({measured});
    ASSERT_EQ(images.size(), 1u);
    // target returns null if the stored callable has another type, so the pointer is checked
    // before its rows are called.
    const auto* painter = images[0].contextOverlay.target<ContextOverlayPainter>();
    ASSERT_TRUE(painter);
    ASSERT_TRUE(painter->rows);
    const std::vector<CalculationRow> rows = painter->rows(bContext);
    const auto items = measure::resultItems(bContext, series.measurements);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(rows[0].label, "Length");
    EXPECT_EQ(rows[0].value, items[0].valueString);
    // The comparison above would also hold if both sides were only dashes; this asks for a real
    // value.
    EXPECT_NE(rows[0].value, "--");
    EXPECT_TRUE(rows[0].labels.empty());
    EXPECT_TRUE(rows[0].values.empty());

    EXPECT_GT(tableChange(images[0]), 100);
}

// The series still holds the measurement, but the context lists no id: there are no rows, and
// switching the values on must not change a single pixel beyond the tolerance.
TEST_F(CaptureValuesTable, NoTableWithoutShownMeasurements) {
    const auto images = stillShowing({});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].contextOverlay.target<ContextOverlayPainter>()->rows(bContext).empty());
    EXPECT_EQ(tableChange(images[0]), 0);
}

} // namespace
} // namespace qov::process
