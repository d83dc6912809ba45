/*
 * Checks the conversions between raw sample memory, QImage and pooled DataBlocks. Each test builds
 * a small image whose pixels are known, converts it and compares values. Buffer addresses are
 * compared as well where it matters whether the result shares the caller's memory or holds a copy.
 */
#include "gui/imageutilities/Blocks.h"

#include "core/image/Pool.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/imageutilities/tests/Samples.h"

#include <gtest/gtest.h>

namespace qov::imageutilities {
namespace {

using test::errorOf;

TEST(GrayImage, SharesAlignedRowsAndCopiesPaddedOnes) {
    for (const int width : {640, 642, 3}) {
        const auto samples = test::rampSamples(width, 5);
        const QImage image = grayImage(samples.data(), width, 5);
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        EXPECT_EQ(image.colorTable(), greyColourTable());
        // QImage rows of 8-bit pixels are by default padded to a multiple of four bytes. Width 640
        // needs no padding, so the image can point at the samples; 642 and 3 would need rows of
        // 644 and 4 bytes, so their samples are copied.
        EXPECT_EQ(image.constBits() == samples.data(), width % 4 == 0) << width;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < width; x += 37) {
                EXPECT_EQ(qGray(image.pixel(x, y)),
                          samples[static_cast<std::size_t>(y * width + x)]);
            }
        }
    }
    EXPECT_EQ(greyColourTable()[0], qRgba(0, 0, 0, 255));
    EXPECT_EQ(greyColourTable()[255], qRgba(255, 255, 255, 255));
}

TEST(WrapArgb, RefersToTheCallersPixels) {
    const std::uint32_t pixels[6] = {0xFF102030, 1, 2, 3, 4, 0xFF405060};
    const QImage image = wrapArgb(pixels, 3, 2);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(pixels));
    EXPECT_EQ(image.pixel(2, 1), 0xFF405060);
}

TEST(ToDataBlock, CopiesStoredRowsIntoAFittingBlock) {
    const auto samples = test::rampSamples(100, 50);
    const QImage grey = test::greyImageOf(samples, 100, 50);

    // 100 x 50 samples take exactly 5000 bytes. The pool of 4096 below is too small and must raise
    // an error, while a null pool still yields a block of the right size.
    const auto pool = std::make_shared<Pool>(5000);
    const DataBlock pooled = toDataBlock(grey, pool);
    ASSERT_EQ(pooled.size(), 5000U);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), pooled.data()));
    EXPECT_EQ(toDataBlock(grey, nullptr).size(), 5000U);

    EXPECT_EQ(errorOf([&] { toDataBlock(grey, std::make_shared<Pool>(4096)); }),
              "Cannot allocate block of size 5000 from pool of 4096 bytes");

    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.fill(0xFF112233);
    const DataBlock pixels = toDataBlock(argb, std::make_shared<Pool>(24));
    ASSERT_EQ(pixels.size(), 24U);
    // Six pixels of four bytes fill the 24-byte block, so index 5 is the last pixel of the second
    // row.
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(pixels.data())[5], 0xFF112233U);

    EXPECT_EQ(toDataBlock(QImage(), nullptr).size(), 0U);
}

TEST(Flipped, MirrorsByTheBitsOfTheCode) {
    QImage image(2, 2, QImage::Format_RGB32);
    const QRgb a = qRgb(1, 0, 0), b = qRgb(2, 0, 0), c = qRgb(3, 0, 0), d = qRgb(4, 0, 0);
    image.setPixel(0, 0, a);
    image.setPixel(1, 0, b);
    image.setPixel(0, 1, c);
    image.setPixel(1, 1, d);
    struct Case {
        int flip;
        QRgb topLeft;
        QRgb topRight;
        QRgb bottomLeft;
    };
    // Bit 0 swaps left and right, bit 1 swaps top and bottom. Code 3 does both: d, c on top and b
    // at the bottom left.
    const Case cases[] = {{0, a, b, c}, {1, b, a, d}, {2, c, d, a}, {3, d, c, b}};
    for (const Case& expected : cases) {
        const QImage result = flipped(image, expected.flip);
        EXPECT_EQ(result.pixel(0, 0), expected.topLeft) << expected.flip;
        EXPECT_EQ(result.pixel(1, 0), expected.topRight) << expected.flip;
        EXPECT_EQ(result.pixel(0, 1), expected.bottomLeft) << expected.flip;
    }
    // Code 0 changes no pixel, yet the result must have its own buffer.
    EXPECT_NE(flipped(image, 0).constBits(), image.constBits());
}

} // namespace
} // namespace qov::imageutilities
