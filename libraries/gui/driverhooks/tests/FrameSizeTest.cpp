/*
 * Checks that the frame size is read correctly from JPEG bytes, that unreadable bytes give the
 * invalid size, and that concurrent calls agree. The JPEG data is encoded in memory, so no sample
 * files are needed.
 */
#include "gui/driverhooks/FrameSize.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

namespace qov {

// googletest finds this by argument-dependent lookup, so it has to be in the namespace of Size.
void PrintTo(const Size& size, std::ostream* out) {
    *out << '{' << size.samplesPerLine << ", " << size.numberOfLines << ", " << size.sampleSize
         << '}';
}

namespace {

QByteArray jpegOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    return bytes;
}

Size frameSizeOf(const QByteArray& bytes) {
    return jpegFrameSize(reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long>(bytes.size()));
}

// This is -1, the width and height of an invalid QSize, converted to 32 unsigned bits.
constexpr std::uint32_t unreadable = 0xFFFFFFFF;

TEST(JpegFrameSize, ReadsTheDimensionsOfAJpeg) {
    EXPECT_EQ(frameSizeOf(jpegOf(640, 480)), (Size{640, 480, 1}));
    EXPECT_EQ(frameSizeOf(jpegOf(1, 3)), (Size{1, 3, 1}));
}

TEST(JpegFrameSize, UnreadableBytesGiveTheReadersInvalidSize) {
    // The fixed seed gives the same noise on each run.
    std::mt19937 random(12);
    QByteArray noise(4096, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    const QByteArray jpeg = jpegOf(640, 480);
    // The two-byte prefix stands for a JPEG cut off before its dimensions.
    const QByteArray cases[] = {noise, QByteArray(), jpeg.left(2), QByteArray("not an image")};
    for (const QByteArray& bytes : cases) {
        EXPECT_EQ(frameSizeOf(bytes), (Size{unreadable, unreadable, 1})) << bytes.size();
    }
    EXPECT_EQ(jpegFrameSize(nullptr, 0), (Size{unreadable, unreadable, 1}));
}

TEST(JpegFrameSize, RunsOnSeveralThreadsAtOnce) {
    const QByteArray jpeg = jpegOf(640, 480);
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed; the counts are read only after
    // the joins.
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                wrong[t] += frameSizeOf(jpeg) == Size{640, 480, 1} ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
} // namespace qov
