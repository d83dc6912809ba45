/*
 * Tests the functions that turn a snapshot of the screen into a capture record: selectImages picks
 * the images of one context, buildCapture assembles the contexts, and buildVisibleMap lists the
 * measurements on screen. The strips are made of images without pixel data, spaced 1 ms apart, so
 * an expected image is simply its time. An image capture and a cine capture are built from the
 * same snapshot, which shows what the range argument changes.
 */
#include "gui/capturemodels/CaptureRecord.h"

#include "core/image/Image.h"

#include <gtest/gtest.h>

namespace qov::model {
namespace {

// Image times are in nanoseconds, while the spectrum's offsets below are in milliseconds.
constexpr std::int64_t ms = 1000000;

// Image k has the time k ms, so ten images run from 0 to 9 ms. The product is computed in 64 bits
// because ms is.
ImagesPtr strip(std::uint32_t hardwareId, int count) {
    std::vector<Image> images;
    for (int k = 0; k < count; ++k) {
        images.emplace_back(nullptr, 1u, hardwareId, static_cast<std::uint64_t>(k * ms), nullptr);
    }
    return std::make_shared<const std::vector<Image>>(std::move(images));
}

// Ten images from 0 to 9 ms on a rectangle 4 wide give a window 4 ms long that starts at the
// offset.
DisplayContext spectrum(double offset, std::uint32_t width = 4) {
    DisplayContext context;
    exam::SpectrumLayout layout;
    layout.timeFrame = TimeFrame{offset, 1.0};
    context.view = layout;
    context.rect = Rect{0, 0, width, 50};
    context.images = strip(7, 10);
    return context;
}

std::vector<std::int64_t> timesOf(const std::vector<exam::ImageRef>& refs) {
    std::vector<std::int64_t> times;
    for (const exam::ImageRef& ref : refs) {
        times.push_back(ref.time);
    }
    return times;
}

TEST(CaptureRecordTest, TheSpectrumWindowChoosesItsImages) {
    struct Case {
        double offset;
        std::vector<std::int64_t> times;
    };
    // Both ends of the window are included: offset 2.0 gives 2 to 6 ms. The end follows from the
    // rounded start. A start of -1 ns ends 1 ns before 4 ms and loses that image; a start of 1 ns
    // loses the image at 0 but keeps the one at 4 ms. A window that reaches past the strip yields
    // what is there, possibly nothing.
    const std::vector<Case> cases{
        {2.0, {2 * ms, 3 * ms, 4 * ms, 5 * ms, 6 * ms}},
        {-0.0000005, {0, ms, 2 * ms, 3 * ms}},     // -0.5 ns rounds to -1
        {0.0000005, {ms, 2 * ms, 3 * ms, 4 * ms}}, // 0.5 ns rounds to 1
        {8.0, {8 * ms, 9 * ms}},
        {20.0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timesOf(selectImages(spectrum(c.offset))), c.times) << "offset " << c.offset;
    }

    // A context with a view port has no time window, so its images are all chosen.
    DisplayContext bColor;
    bColor.view = ViewPort{};
    bColor.rect = Rect{0, 0, 1, 1};
    bColor.images = strip(3, 3);
    const std::vector<exam::ImageRef> all = selectImages(bColor);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], (exam::ImageRef{3, 2 * ms}));
    EXPECT_TRUE(selectImages(DisplayContext{}).empty());
}

// The B/colour part has two images and one visible measurement without a result; the spectrum has
// ten images, five of them in its window, and no visible measurements.
CaptureData snapshot() {
    CaptureData data;
    data.pixelsPerMM = 5.5;
    data.screenWidth = 800;
    data.screenHeight = 600;
    data.bColor.view = ViewPort{1, 2, 3};
    data.bColor.flip = Flip::vertical;
    data.bColor.rect = Rect{0, 0, 400, 300};
    data.bColor.images = strip(3, 2);
    auto input = std::make_shared<measure::InputQ>();
    input->id = QUuid::createUuid();
    data.bColor.visible = {{input, nullptr}};
    data.bColor.measurements = {std::make_shared<const exam::Measurement>()};
    data.bColorPinned = {exam::Annotation{"pin", {}, {}, {}}};
    data.spectrum = spectrum(2.0);
    data.spectrum.angleCorrection = 60;
    data.labels = {TextBox{"liver", 10, 10, 50, 50}};
    return data;
}

TEST(CaptureRecordTest, AnImageCaptureRecordsDetailsAndTheWholeStripAsTheSpectrumRange) {
    const CaptureData data = snapshot();
    const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
    // Taken before the call because buildCapture stamps the current time; the two may be equal,
    // hence the comparison with GE.
    const QDateTime before = QDateTime::currentDateTime();
    const exam::Capture capture = buildCapture(data, cine, boost::none);

    EXPECT_GE(capture.time, before);
    EXPECT_EQ(capture.device, (exam::Device{5.5, 800, 600}));
    EXPECT_EQ(capture.labels, data.labels);
    ASSERT_EQ(capture.contexts.size(), 2u);
    const exam::Context& b = capture.contexts[0];
    EXPECT_FALSE(b.range);
    EXPECT_EQ(b.measurementIds, std::vector<QUuid>{data.bColor.visible[0].input->id});
    EXPECT_EQ(b.measurements.size(), 1u);
    EXPECT_EQ(b.annotations, data.bColorPinned);
    // The snapshot sets no zoom, so 100.0 is the default that reaches the record.
    EXPECT_TRUE(b.view == exam::ViewSettings({Flip::vertical, ViewPort{1, 2, 3}, 100.0}));
    EXPECT_FALSE(b.spectrum);

    const exam::Context& s = capture.contexts[1];
    ASSERT_TRUE(s.range);
    // The range covers the ten images of the strip, 0 to 9 ms, although the context lists just the
    // five in the window.
    EXPECT_EQ(s.range->first, (exam::ImageRef{7, 0}));
    EXPECT_EQ(s.range->last, (exam::ImageRef{7, 9 * ms}));
    EXPECT_EQ(s.images.size(), 5u) << "only the window";
    EXPECT_TRUE(s.angle == 60.0);
    EXPECT_FALSE(s.view);

    const measure::VisibleMap visible = buildVisibleMap(data);
    // The spectrum has an area on screen, so it gets an entry in the map even though its list is
    // empty.
    EXPECT_EQ(visible.size(), 2u);
}

TEST(CaptureRecordTest, ACineCaptureSharesItsRangeAndLeavesDetailsOut) {
    CaptureData data = snapshot();
    // The range names hardware id 3, yet the spectrum context, whose images have id 7, must carry
    // the same range.
    const exam::ImageRange range{{3, 0}, {3, ms}, cine::TimeRange{0, ms}};
    const exam::Capture capture = buildCapture(data, {}, range);
    ASSERT_EQ(capture.contexts.size(), 2u);
    for (const exam::Context& context : capture.contexts) {
        EXPECT_TRUE(context.range == range);
        EXPECT_TRUE(context.measurementIds.empty());
        EXPECT_TRUE(context.measurements.empty());
    }

    // A spectrum without a visible area has no entry and no visible list.
    data.spectrum.rect->width = 0;
    EXPECT_EQ(buildCapture(data, {}, range).contexts.size(), 1u);
    const measure::VisibleMap visible = buildVisibleMap(data);
    EXPECT_EQ(visible.count(ContextType::spectrum), 0u);
    EXPECT_EQ(visible.count(ContextType::bColor), 1u);
}

} // namespace
} // namespace qov::model
