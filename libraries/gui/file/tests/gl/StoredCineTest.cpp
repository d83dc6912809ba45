// A stored cine exported the way the application does it: built by the capture-image
// factory, drawn by the offscreen renderer on the queue's worker, encoded into an AVI file.

#include "gui/file/ExportQueue.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/file/tests/gl/StoredCapture.h"

#include <QDir>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

namespace qov::file {
namespace {

using namespace testing;

TEST(StoredCineExport, EveryFrameOfAThirtyFrameCinePlaysBack) {
    const StoredCapture stored = storedBCapture(30, false);
    const auto& images = stored.images;
    const exam::Capture& capture = stored.capture;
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
