// A stored cine exported the way the application does it: built by the capture-image
// factory, drawn by the offscreen renderer on the queue's worker, encoded into an AVI file.

#include "core/image/FrameTag.h"
#include "gui/file/ExportQueue.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/process/capture/OfflineResources.h"
#include "gui/render/tests/Fixtures.h"

#include <QDir>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

namespace qov::file {
namespace {

using namespace testing;

constexpr std::uint64_t period = 33333333;

TEST(StoredCineExport, EveryFrameOfAThirtyFrameCinePlaysBack) {
    const std::shared_ptr<const InfoMap> bMap = InfoMap::make({{1, test::bInfo(1300)}});
    auto loaded = std::make_shared<patient::LoadedImages>();
    loaded->probe.name = "L7";
    for (std::uint32_t i = 0; i < 30; ++i) {
        const Image image = test::makeImage(bMap, 1, [i](std::uint32_t line, std::uint32_t s) {
            return static_cast<std::uint8_t>(64 + (line * 3 + s / 8 + i * 5) % 160);
        });
        auto tag = std::make_shared<FrameTag>(*image.tag());
        tag->streamId = 1;
        tag->timestamp = 1000000000 + period * i;
        const auto block = image.block();
        loaded->images.emplace_back(
            image.size(), tag, i, bMap,
            [block](const ImageInfo&, std::uint32_t, std::uint64_t) { return block; });
    }
    exam::Context context;
    context.context = ContextType::bColor;
    context.viewport = {0, 0, 400, 400};
    context.view = exam::ViewSettings{Flip::none, {0.0, 50000.0, 0.0}, 0.0};
    context.range = exam::ImageRange{{0, 1000000000}, {29, 1000000000 + period * 29}, boost::none};
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    capture.contexts = {context};
    capture.device = exam::Device{2.0, 1080, 1920};
    exam::Series series;
    series.examId = QUuid::createUuid();
    series.captures = {capture};

    const process::OfflineResources resources(":/orientation_marker.svg", ":/probe_marker.svg");
    auto images = std::make_shared<const std::vector<process::CaptureImage>>(
        process::captureImagesOfCapture(resources, series, loaded, {}, capture.id));
    ASSERT_EQ(images->size(), 30u);

    TemporaryHome home;
    Recorder recorder;
    {
        ExportQueue queue(nullptr);
        // No overlays: what is drawn is the scan-converted image itself.
        queue.queueExport(images, process::OverlayChoices(), process::HeaderDemographics(), "gl",
                          QSize(800, 800), 100, false, process::ExportFormat::jpeg,
                          recorder.callback(), recorder.progress());
        const auto results = recorder.waitFor(1);
        ASSERT_FALSE(results[0]) << *results[0];
    }
    const QString path =
        QDir(ExportQueue::exportFolder()).absoluteFilePath("gl/" + capture.id.toString() + ".avi");
    cv::VideoCapture reader(path.toStdString(), cv::CAP_OPENCV_MJPEG);
    ASSERT_TRUE(reader.isOpened());
    EXPECT_EQ(reader.get(cv::CAP_PROP_FPS), 30.0);
    int frames = 0;
    cv::Mat frame;
    cv::Mat first;
    bool changes = false;
    while (reader.read(frame)) {
        ++frames;
        EXPECT_EQ(frame.cols, 800);
        EXPECT_EQ(frame.rows, 800);
        double lowest = 0;
        double highest = 0;
        cv::Mat grey;
        cv::extractChannel(frame, grey, 1);
        cv::minMaxLoc(grey, &lowest, &highest);
        EXPECT_GT(highest, 40.0) << "frame " << frames << " is blank";
        if (first.empty()) {
            first = frame.clone();
        } else if (cv::norm(first, frame, cv::NORM_L1) > 0) {
            changes = true;
        }
    }
    EXPECT_EQ(frames, 30);
    EXPECT_TRUE(changes);
}

} // namespace
} // namespace qov::file
