/*
 * Writes five solid-colour JPEG frames into an AVI through the gwavi calls, then plays the file
 * back with OpenCV's built-in MJPEG reader, so that a second AVI implementation judges the
 * container. The writer has to be closed before the reader opens the path. Frame count, rate,
 * size, order and colour are checked.
 */
#include "gui/gwavi/Gwavi.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qov::gwavi {
namespace {

QByteArray jpegOf(const QColor& colour, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // ASSERT_TRUE does not compile in a function that returns a value, so a failed save is
    // recorded and the bytes are returned anyway.
    EXPECT_TRUE(image.save(&buffer, "JPG", 100));
    return bytes;
}

TEST(GwaviReadBack, MjpegFramesPlayInAVideoReader) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("cine.avi").toStdString();
    // Neighbouring colours differ, so a dropped or repeated frame shows up as a wrong colour.
    const std::vector<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::white, Qt::red};
    auto w = gwavi_open(path.c_str(), 160, 120, "MJPG", 10, nullptr);
    ASSERT_TRUE(w);
    for (const QColor& c : colours) {
        const QByteArray jpeg = jpegOf(c, 160, 120);
        ASSERT_EQ(gwavi_add_frame(w.get(), reinterpret_cast<const unsigned char*>(jpeg.data()),
                                  static_cast<std::size_t>(jpeg.size())),
                  0);
    }
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    cv::VideoCapture reader(path, cv::CAP_OPENCV_MJPEG);
    ASSERT_TRUE(reader.isOpened());
    EXPECT_EQ(reader.get(cv::CAP_PROP_FRAME_COUNT), 5.0);
    EXPECT_EQ(reader.get(cv::CAP_PROP_FPS), 10.0);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        cv::Mat frame;
        ASSERT_TRUE(reader.read(frame)) << i;
        ASSERT_EQ(frame.cols, 160);
        ASSERT_EQ(frame.rows, 120);
        // Row 60, column 80 is the centre; OpenCV stores BGR, hence index 2 for red. The tolerance
        // of 8 absorbs JPEG loss.
        const cv::Vec3b bgr = frame.at<cv::Vec3b>(60, 80);
        EXPECT_LE(std::abs(bgr[2] - colours[i].red()), 8) << i;
        EXPECT_LE(std::abs(bgr[1] - colours[i].green()), 8) << i;
        EXPECT_LE(std::abs(bgr[0] - colours[i].blue()), 8) << i;
    }
    cv::Mat past;
    EXPECT_FALSE(reader.read(past));
}

} // namespace
} // namespace qov::gwavi
