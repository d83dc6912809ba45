/*
 * Exports captures of several images through a real queue and reads the AVI files back, to check
 * their frames and rate along with the progress and error reports. Stub colours tell the images
 * apart, so a decoded frame can be traced to the image it came from. The queue writes on its own
 * thread, so each test waits for the result before it looks at files, reports or draws.
 */
#include "gui/file/ExportQueue.h"
#include "gui/file/tests/ExportFixtures.h"

#include <QDir>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qov::file {
namespace {

using namespace testing;
using Reports = std::vector<std::pair<long long, long long>>;

/// Every frame of the AVI file, as the colour index of the stub colour it shows (-1 for
/// none), after checking its size.
std::vector<int> framesOf(const QString& path, double& fps) {
    // Naming OpenCV's built-in Motion JPEG reader keeps the outcome independent of the codecs
    // installed on the machine.
    cv::VideoCapture reader(path.toStdString(), cv::CAP_OPENCV_MJPEG);
    // ASSERT needs a function returning void; after this failure the read loop ends at once and
    // the list stays empty.
    EXPECT_TRUE(reader.isOpened()) << path.toStdString();
    fps = reader.get(cv::CAP_PROP_FPS);
    std::vector<int> frames;
    cv::Mat frame;
    while (reader.read(frame)) {
        EXPECT_EQ(frame.cols, 800);
        EXPECT_EQ(frame.rows, 800);
        const cv::Vec3b bgr = frame.at<cv::Vec3b>(400, 400);
        int found = -1;
        for (int i = 0; i < 5; ++i) {
            const QColor c = stubColour(i);
            // OpenCV stores blue first, so red is at index 2. JPEG coding shifts colours slightly,
            // hence the margin of 8.
            if (std::abs(bgr[2] - c.red()) <= 8 && std::abs(bgr[1] - c.green()) <= 8 &&
                std::abs(bgr[0] - c.blue()) <= 8) {
                found = i;
            }
        }
        frames.push_back(found);
    }
    return frames;
}

TEST(CineExport, FramesFollowTheStampsAndRepeatsAreEncodedOnce) {
    struct Case {
        std::vector<std::uint64_t> stamps;
        double fps;
        std::vector<int> frames; ///< colour indexes; image i draws colour i + 1
        Reports reports;
    };
    // In the second case the 5 ms gap is held to 60 frames per second. The frame at 33.3 ms is
    // nearer to the image at 60 ms than to the one at 5 ms, so the third image fills three of five
    // frames. Progress still totals 3, as it counts images, not frames.
    const std::vector<Case> cases = {
        {{0, 33333333, 66666666}, 30, {1, 2, 3}, {{0, 3}, {0, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {{0, 5000000, 60000000},
         60,
         {1, 2, 3, 3, 3},
         {{0, 3}, {0, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3}}},
    };
    for (const Case& c : cases) {
        TemporaryHome home;
        StubRender render;
        Recorder recorder;
        // Declared last, so that its destructor, which finishes queued requests, runs while the
        // objects its callbacks use still exist.
        ExportQueue queue(nullptr, render.function());
        const QUuid id = QUuid::createUuid();
        queue.queueExport(stubImages(id, c.stamps), process::OverlayChoices(),
                          process::HeaderDemographics(), "cine", QSize(800, 800), 10, false,
                          process::ExportFormat::png, recorder.callback(), recorder.progress());
        const auto results = recorder.waitFor(1);
        ASSERT_FALSE(results[0]) << *results[0];
        double fps = 0;
        EXPECT_EQ(framesOf(QDir(ExportQueue::exportFolder())
                               .absoluteFilePath("cine/" + id.toString() + ".avi"),
                           fps),
                  c.frames);
        EXPECT_EQ(fps, c.fps);
        EXPECT_EQ(render.taken().size(), 3u);
        EXPECT_EQ(recorder.reports(), c.reports);
    }
}

TEST(CineExport, TheCleanVariantFollowsWithDoubledSteps) {
    TemporaryHome home;
    StubRender render;
    Recorder recorder;
    ExportQueue queue(nullptr, render.function());
    const QUuid id = QUuid::createUuid();
    queue.queueExport(stubImages(id, {0, 33333333}), process::OverlayChoices(0x1e),
                      process::HeaderDemographics(), "cine", QSize(800, 800), 100, true,
                      process::ExportFormat::jpeg, recorder.callback(), recorder.progress());
    const auto results = recorder.waitFor(1);
    ASSERT_FALSE(results[0]) << *results[0];
    for (const QString& name : {id.toString() + ".avi", id.toString() + "_clean.avi"}) {
        double fps = 0;
        EXPECT_EQ(framesOf(QDir(ExportQueue::exportFolder()).absoluteFilePath("cine/" + name), fps),
                  (std::vector<int>{1, 2}))
            << name.toStdString();
        EXPECT_EQ(fps, 30.0);
    }
    // Two images in two variants make 4 steps. The repeated 2 of 4 comes between the files, as the
    // clean one starts from the count already reached.
    EXPECT_EQ(recorder.reports(),
              (Reports{{0, 4}, {0, 4}, {0, 4}, {1, 4}, {2, 4}, {2, 4}, {3, 4}, {4, 4}}));
    // Each variant draws its own pictures: calls 0 and 1 are for the first file, calls 2 and 3 for
    // the clean one, which gets choices 1 instead of the requested 0x1e.
    const auto calls = render.taken();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].choices, 0x1e);
    EXPECT_EQ(calls[2].choices, 1);
}

TEST(CineExport, AFailedFrameLeavesAPlayableFileOfTheFramesBefore) {
    TemporaryHome home;
    Recorder recorder;
    int calls = 0;
    ExportQueue queue(nullptr, [&](const process::CaptureImage& image, const QSize& size,
                                   const process::OverlayChoices&, bool) {
        // The third picture cannot be encoded as JPEG.
        if (++calls == 3) {
            return QImage();
        }
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(stubColour(image.bounds.x()));
        return picture;
    });
    const QUuid id = QUuid::createUuid();
    queue.queueExport(stubImages(id, {0, 33333333, 66666666}), process::OverlayChoices(),
                      process::HeaderDemographics(), "cine", QSize(800, 800), 100, false,
                      process::ExportFormat::png, recorder.callback(), recorder.progress());
    const auto results = recorder.waitFor(1);
    const QString path =
        QDir(ExportQueue::exportFolder()).absoluteFilePath("cine/" + id.toString() + ".avi");
    // A set result holds the error text, so it must be checked before it is dereferenced.
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(*results[0], "Failed to save JPG to memory buffer for frame at 66666666 ns for "
                           "file at " +
                               path.toStdString());
    double fps = 0;
    EXPECT_EQ(framesOf(path, fps), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace qov::file
