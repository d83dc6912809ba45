/*
 * Checks decoding and encoding of compressed grey frames, mostly by round trips. A ramp is written
 * to PNG or JPEG in memory, decoded into a DataBlock and compared with the original samples:
 * exactly for PNG, within a tolerance for JPEG because it is lossy. The tests also pin down the
 * two ways of failing: an unsupported compression type raises an error, while unreadable or
 * unsuitable data gives an empty block.
 */
#include "gui/imageutilities/Files.h"

#include "core/image/Pool.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/imageutilities/tests/Samples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace qov::imageutilities {
namespace {

using test::bytesOf;
using test::errorOf;
using test::fileOf;

DataBlock decode(const QByteArray& file, const std::shared_ptr<Pool>& pool, CompressionType type) {
    return decodeImage(bytesOf(file), static_cast<std::uint32_t>(file.size()), pool, type);
}

std::vector<std::uint8_t> samplesOf(const DataBlock& block) {
    return {block.data(), block.data() + block.size()};
}

// Compares only the length both inputs share, so an empty block would give 0. Callers therefore
// assert the size first. The bytes are promoted to int before subtraction, which lets the
// difference go negative without wrapping.
int largestDifference(const DataBlock& block, const std::vector<std::uint8_t>& expected) {
    int largest = 0;
    for (std::size_t i = 0; i < expected.size() && i < block.size(); ++i) {
        largest = std::max(largest, std::abs(block.data()[i] - expected[i]));
    }
    return largest;
}

TEST(FormatName, NamesTheTwoCompressedFormatsAndRefusesTheRest) {
    EXPECT_EQ(formatName(CompressionType::jpeg), QByteArray("JPG"));
    EXPECT_EQ(formatName(CompressionType::png), QByteArray("PNG"));
    EXPECT_EQ(errorOf([] { formatName(CompressionType::none); }),
              "Don't know how to compress image as none");
    // The unsupported type is reported even with no data at all, whereas null data with a
    // supported type gives an empty block.
    EXPECT_EQ(errorOf([] { decodeImage(nullptr, 0, nullptr, CompressionType::none); }),
              "Don't know how to compress image as none");
}

TEST(DecodeImage, RefusesWithoutAPoolAFrameLargerThanAnyPool) {
    // The fuzzer's frame: a JPEG header of 64520 x 65052 pixels over a few bytes, for which
    // the decoder allocated 4 GB.
    static const std::uint8_t huge[] = {
        0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x03, 0x6b, 0xea, 0x4b, 0x78, 0x0f, 0x7b, 0x4a,
        0xd9, 0x3f, 0xe2, 0x92, 0xb3, 0x00, 0x02, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01,
        0x01, 0x00, 0x64, 0x00, 0x64, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x06, 0x04,
        0x05, 0x0d, 0x1a, 0x04, 0x06, 0x06, 0x05, 0x23, 0x10, 0x08, 0x06, 0x07, 0x09, 0x46,
        0x0a, 0x07, 0x0a, 0xf5, 0x0a, 0x0e, 0x0f, 0x0c, 0x10, 0x17, 0x14, 0x18, 0x18, 0x17,
        0x14, 0x16, 0x16, 0x1a, 0x1d, 0x25, 0x1f, 0x1a, 0x1b, 0x23, 0xeb, 0xe9, 0x16, 0x20,
        0x2c, 0x20, 0x90, 0x23, 0x26, 0x27, 0x29, 0x2a, 0x29, 0x19, 0x1f, 0x2d, 0x30, 0x28,
        0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0xfe,
        0x1c, 0xfc, 0x08, 0x01, 0x01, 0x11, 0x00, 0x76, 0xe9, 0xea, 0xf1, 0xf2, 0xf4, 0xf5,
        0xf6, 0xf7, 0xfa, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00,
    };
    // With no pool there is no expected block size to compare the frame with, so the frame must be
    // refused on the size it declares.
    EXPECT_EQ(decodeImage(huge, sizeof huge, nullptr, CompressionType::jpeg).size(), 0U);

    const auto samples = test::rampSamples(100, 50);
    const QByteArray png = fileOf(test::greyImageOf(samples, 100, 50), "PNG");
    // The limit is shared state that outlasts this test, so it is saved here and put back once
    // both decodes are done.
    const std::uint64_t limit = poolByteLimit();
    // The frame needs 100 x 50 = 5000 bytes. A limit of 4999 refuses it and a limit of 5000
    // accepts it, so the limit itself is still an allowed size.
    setPoolByteLimit(4999);
    const DataBlock refused = decode(png, nullptr, CompressionType::png);
    setPoolByteLimit(5000);
    const DataBlock kept = decode(png, nullptr, CompressionType::png);
    setPoolByteLimit(limit);
    EXPECT_EQ(refused.size(), 0U);
    EXPECT_EQ(samplesOf(kept), samples);
}

TEST(DecodeImage, FillsABlockOfExactlyThePoolsSize) {
    const auto samples = test::rampSamples(100, 50);
    const QImage image = test::greyImageOf(samples, 100, 50);
    const auto pool = std::make_shared<Pool>(5000);
    // One byte more than the frame needs. The pool's block size has to match the frame exactly: a
    // larger block is not partly filled, the result is empty.
    const auto tooLarge = std::make_shared<Pool>(5001);

    const QByteArray png = fileOf(image, "PNG");
    const DataBlock fromPool = decode(png, pool, CompressionType::png);
    EXPECT_EQ(samplesOf(fromPool), samples);
    EXPECT_EQ(decode(png, tooLarge, CompressionType::png).size(), 0U);
    EXPECT_EQ(samplesOf(decode(png, nullptr, CompressionType::png)), samples);

    const QByteArray jpeg = fileOf(image, "JPG", 100);
    const DataBlock jpegBlock = decode(jpeg, pool, CompressionType::jpeg);
    // The size has to be certain before the samples are compared, since largestDifference stops at
    // the shorter input.
    ASSERT_EQ(jpegBlock.size(), 5000U);
    EXPECT_LE(largestDifference(jpegBlock, samples), 8);
    EXPECT_EQ(decode(jpeg, tooLarge, CompressionType::jpeg).size(), 0U);
}

TEST(DecodeImage, UnreadableBytesGiveAnEmptyBlock) {
    const QByteArray png = fileOf(test::greyImageOf(test::rampSamples(100, 50), 100, 50), "PNG");
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(7);
    QByteArray noise(4096, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    QByteArray corrupt = png;
    // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes in all. Starting at
    // byte 40 leaves both intact, so the image is recognised and its size can be read, but the
    // data after that is broken.
    for (int i = 40; i < corrupt.size(); ++i) {
        corrupt[i] = static_cast<char>(random());
    }
    const auto pool = std::make_shared<Pool>(5000);
    // Four depths of damage: no signature, a file cut in half, a good header before ruined data,
    // and a signature with nothing after it. The half file matters because a decoder could return
    // the rows it has read so far; here that must count as a failure.
    const QByteArray cases[] = {noise, png.left(png.size() / 2), corrupt, png.left(8)};
    for (const QByteArray& bytes : cases) {
        EXPECT_EQ(decode(bytes, pool, CompressionType::png).size(), 0U) << bytes.size();
        EXPECT_EQ(decode(bytes, nullptr, CompressionType::png).size(), 0U) << bytes.size();
    }
    EXPECT_EQ(decodeImage(nullptr, 0, pool, CompressionType::png).size(), 0U);
    // A PNG is no JPEG.
    EXPECT_EQ(decode(png, pool, CompressionType::jpeg).size(), 0U);
}

TEST(DecodeImage, FramesThatAreNotGreyAreReadAsGreyLevels) {
    // A colour JPEG of one grey level.
    QImage rgb(64, 8, QImage::Format_RGB32);
    rgb.fill(QColor(200, 200, 200));
    const DataBlock fromRgb = decode(fileOf(rgb, "JPG", 100), nullptr, CompressionType::jpeg);
    // One byte per pixel, 64 x 8 = 512, although the file stores colour.
    ASSERT_EQ(fromRgb.size(), 512U);
    EXPECT_LE(largestDifference(fromRgb, std::vector<std::uint8_t>(512, 200)), 2);

    // An indexed PNG whose palette runs backwards: the levels, not the indices, arrive.
    QImage indexed(16, 4, QImage::Format_Indexed8);
    // Index i maps to level 255 - i, so a decoder that copied the indices would be caught.
    QVector<QRgb> reversed(256);
    for (int i = 0; i < 256; ++i) {
        reversed[i] = qRgb(255 - i, 255 - i, 255 - i);
    }
    indexed.setColorTable(reversed);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The largest index is 15 * 16 + 3 = 243, inside the palette. Pixel (2, 1) gets index
            // 33 and must arrive as level 222.
            indexed.setPixel(x, y, static_cast<uint>(x * 16 + y));
        }
    }
    const DataBlock fromIndexed =
        decode(fileOf(indexed, "PNG"), std::make_shared<Pool>(64), CompressionType::png);
    ASSERT_EQ(fromIndexed.size(), 64U);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(fromIndexed.data()[y * 16 + x], 255 - (x * 16 + y)) << x << ", " << y;
        }
    }
}

TEST(EncodeImage, WritesFilesThatDecodeToTheSamples) {
    // An odd width exercises the padded rows of Qt images.
    const auto samples = test::rampSamples(101, 37);
    // The quality of 90 costs no accuracy here, since PNG is lossless: the samples must come back
    // unchanged. Rows of 101 bytes take 104 in a QImage, so padding that leaked into the file or
    // the block would shift each row after the first.
    const DataBlock png = encodeImage(samples.data(), 101, 37, 90, CompressionType::png);
    // Guards the read of the first four bytes below.
    ASSERT_GT(png.size(), 8U);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(png.data()), 4), QByteArray("\x89PNG"));
    EXPECT_EQ(samplesOf(decodeImage(png.data(), static_cast<std::uint32_t>(png.size()), nullptr,
                                    CompressionType::png)),
              samples);

    const DataBlock jpeg = encodeImage(samples.data(), 101, 37, 100, CompressionType::jpeg);
    const DataBlock decoded = decodeImage(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()),
                                          std::make_shared<Pool>(101 * 37), CompressionType::jpeg);
    ASSERT_EQ(decoded.size(), samples.size());
    // Lossy even at quality 100, hence a tolerance instead of equality.
    EXPECT_LE(largestDifference(decoded, samples), 12);

    EXPECT_EQ(errorOf([&] { encodeImage(samples.data(), 4, 4, 90, CompressionType::none); }),
              "Don't know how to compress image as none");
    // An image of 0 x 0 cannot be written. rfind with position 0 matches only at the start of the
    // message, so the prefix is fixed and the reason after it is left open.
    EXPECT_EQ(errorOf([&] {
                  encodeImage(samples.data(), 0, 0, 90, CompressionType::png);
              }).rfind("Cannot write PNG: ", 0),
              0U);
}

} // namespace
} // namespace qov::imageutilities
