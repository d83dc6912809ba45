/*
 * Checks how a stored frame becomes a loaded image, whether it comes from a file, from a byte
 * array or from an image already in memory. A record is first built from a frame tag, a map of
 * stream descriptions and a load mode, and its size and data are then read. The two steps fail
 * differently: a missing stream throws while the record is built, but missing, short or
 * undecodable data throws only when image() is called. Those later errors end with the frame's id
 * and time.
 */
#include "gui/patient/StoredImage.h"

#include "Frames.h"

#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/ErrorOf.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qov::patient {
namespace {

using exam::LoadCompressed;
using qov::test::errorOf;
using namespace test;

constexpr std::uint32_t frameId = 7;
constexpr std::uint64_t frameTime = 99;
// Spells out frameId and frameTime as text, so it has to change together with them.
const std::string where = " for image 7 at 99ns";

// The stream id selects the entry in the InfoMap. The frame id is not part of the tag and is
// passed beside it.
std::shared_ptr<const FrameTag> tagOf(std::uint32_t streamId) {
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = streamId;
    tag->timestamp = frameTime;
    return tag;
}

// Describes stream 0 alone; a tag with another stream id finds no entry.
std::shared_ptr<const InfoMap> mapOf(const ImageInfo& info) {
    return std::make_shared<const InfoMap>(InfoMap{{0, info}});
}

QByteArray bytesOf(const Image& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()));
}

// GoogleTest builds a new fixture for each test, so each gets its own directory, which
// QTemporaryDir removes with its files at the end.
class StoredImage : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(dir.path()).filePath(name);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is
        // recorded and the test runs on.
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // `described` says what the frame is declared to be and `stored` how the file is packed. The
    // two differ when decoding, where the description is that of the unpacked samples.
    LoadedImage fromFile(const QString& path, const ImageInfo& described, LoadCompressed mode,
                         CompressionType stored) {
        return toLoadedImage(path, tagOf(0), frameId, mapOf(described), mode, stored);
    }

    QTemporaryDir dir;
};

// Width 13 makes every QImage scan line longer than the row of samples.
TEST_F(StoredImage, CompressedFramesGiveTheFileBytesOrTheUnpaddedSamples) {
    const QImage image = greyImage(13, 5);
    const QByteArray png = encoded(image, "PNG");
    const QByteArray jpeg = encoded(image, "JPG");
    struct Case {
        const char* name;
        QByteArray file;
        CompressionType compression;
    } const cases[] = {{"f.png", png, CompressionType::png},
                       {"f.jpg", jpeg, CompressionType::jpeg}};
    // This describes the decoded result: 13 x 5 x 1 = 65 bytes. QImage pads scan lines to four
    // bytes, so samples copied with their padding would take 16 x 5 = 80.
    const ImageInfo decoded = describe(13, 5, 1, CompressionType::none);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.file);
        const LoadedImage stored = fromFile(path, describe(13, 5, 1, c.compression),
                                            LoadCompressed::stored, c.compression);
        // In stored mode the size is that of the compressed file, not the 65 bytes that the
        // dimensions give.
        EXPECT_EQ(stored.size(), static_cast<std::uint64_t>(c.file.size()));
        EXPECT_EQ(bytesOf(stored.image()), c.file);

        const LoadedImage samples = fromFile(path, decoded, LoadCompressed::decode, c.compression);
        EXPECT_EQ(samples.size(), 65u);
        const QByteArray rows = bytesOf(samples.image());
        ASSERT_EQ(rows.size(), 65);
        // JPEG loses detail even at quality 100, so only the PNG samples can be compared byte for
        // byte.
        if (c.compression == CompressionType::png) {
            EXPECT_EQ(rows, rowsOf(image));
        }
        // The byte-array form reads the same way.
        const LoadedImage fromBytes = toLoadedImage(tagOf(0), frameId, c.file, mapOf(decoded),
                                                    LoadCompressed::decode, c.compression);
        EXPECT_EQ(fromBytes.size(), 65u);
        EXPECT_EQ(bytesOf(fromBytes.image()), rows);
    }
}

TEST_F(StoredImage, RawFramesAreReadAsStoredWithTheDescribedSize) {
    const ImageInfo raw = describe(4, 3, 1, CompressionType::none);
    const QByteArray bytes("abcdefghijklmn"); // two bytes more than described
    const QString path = write("raw.bin", bytes);
    for (LoadCompressed mode : {LoadCompressed::stored, LoadCompressed::decode}) {
        const LoadedImage image = fromFile(path, raw, mode, CompressionType::none);
        // size() follows the description, 4 x 3 x 1 = 12, while the data keeps all 14 bytes of the
        // file.
        EXPECT_EQ(image.size(), 12u);
        EXPECT_EQ(bytesOf(image.image()), bytes);
    }
    // Too few bytes are an error, unlike too many: 5 are there and 12 are described.
    const QString shortPath = write("short.bin", "abcde");
    EXPECT_EQ(errorOf([&] {
                  fromFile(shortPath, raw, LoadCompressed::stored, CompressionType::none).image();
              }),
              "Only could read 5 of 12" + where);
}

// Dimensions whose byte count does not fit in 64 bits (2^31 x 2^31 x 4 would wrap to 0)
// describe a frame that no file holds: a short file is refused, not handed out.
TEST_F(StoredImage, AFrameTooLargeForAnyFileIsRefused) {
    // 2^31 x 2^31 is 2^62, so a sample size of 4 gives 2^64 and one of 8 gives 2^65. Both are past
    // the 64-bit range, and size() is expected to stop at the largest value.
    const std::uint32_t half = 1u << 31;
    const QString path = write("raw.bin", "abcde");
    for (const std::uint32_t sampleSize : {4u, 8u}) {
        SCOPED_TRACE(sampleSize);
        const LoadedImage image =
            fromFile(path, describe(half, half, sampleSize, CompressionType::none),
                     LoadCompressed::stored, CompressionType::none);
        EXPECT_EQ(image.size(), std::numeric_limits<std::uint64_t>::max());
        EXPECT_EQ(errorOf([&] { image.image(); }),
                  "Only could read 5 of " +
                      std::to_string(std::numeric_limits<std::uint64_t>::max()) + where);
    }
}

TEST_F(StoredImage, DecodingChecksTheDescriptionAndNamesEveryDimension) {
    const QString png = write("f.png", encoded(greyImage(8, 6), "PNG"));
    const QString jpeg = write("f.jpg", encoded(greyImage(8, 6), "JPG"));
    const QString junk = write("junk.png", "junk");
    // Without its end the file cannot be decoded, but its header still reads: a size that
    // does not fit is refused before decoding is tried.
    const QByteArray full = encoded(greyImage(8, 6), "PNG");
    // A PNG ends with an IEND chunk of 12 bytes: length, type and checksum at four bytes each.
    // Exactly that is cut off.
    const QString header = write("header.png", full.left(full.size() - 12));
    const std::string headerSize = std::to_string(full.size() - 12);
    // The messages give the depth in bits, so a sample size of 2 shows as 16. A mismatch lists all
    // three pairs, including those that agree.
    struct Case {
        QString path;
        ImageInfo described;
        CompressionType stored;
        std::string error;
    } const cases[] = {
        {png, describe(8, 6, 2, CompressionType::none), CompressionType::png,
         "PNG file does not match metadata:  width of 8 != 8 or  height of 6 != 6 or  depth of 8 "
         "!= 16"},
        {png, describe(9, 6, 1, CompressionType::none), CompressionType::png,
         "PNG file does not match metadata:  width of 8 != 9 or  height of 6 != 6 or  depth of 8 "
         "!= 8"},
        // A description that still says JPEG is refused although every size agrees.
        {jpeg, describe(8, 6, 1, CompressionType::jpeg), CompressionType::jpeg,
         "JPG file does not match metadata:  width of 8 != 8 or  height of 6 != 6 or  depth of 8 "
         "!= 8"},
        {junk, describe(8, 6, 1, CompressionType::none), CompressionType::png,
         "Could not load 4 bytes as PNG"},
        {header, describe(9, 6, 1, CompressionType::none), CompressionType::png,
         "PNG file does not match metadata:  width of 8 != 9 or  height of 6 != 6 or  depth of 8 "
         "!= 8"},
        {header, describe(8, 6, 1, CompressionType::none), CompressionType::png,
         "Could not load " + headerSize + " bytes as PNG"},
        {QDir(dir.path()).filePath("gone.png"), describe(8, 6, 1, CompressionType::none),
         CompressionType::png, "Missing image file at '" + dir.path().toStdString() + "/gone.png'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // This stands outside errorOf, so building the record has to succeed even for the path
        // that does not exist.
        const LoadedImage image = fromFile(c.path, c.described, LoadCompressed::decode, c.stored);
        EXPECT_EQ(errorOf([&] { image.image(); }), c.error + where);
    }
}

TEST_F(StoredImage, AFileThatGoesAfterListingFailsAsMissing) {
    const ImageInfo png = describe(8, 6, 1, CompressionType::png);
    const QString path = write("f.png", encoded(greyImage(8, 6), "PNG"));
    const LoadedImage image = fromFile(path, png, LoadCompressed::stored, CompressionType::png);
    // Removed after the record was built: the data is fetched from disk only in image(), so that
    // is where the loss shows.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(errorOf([&] { image.image(); }),
              "Missing image file at '" + path.toStdString() + "'" + where);
}

TEST_F(StoredImage, AMissingStreamFailsWhileTheRecordIsBuilt) {
    const QString path = write("raw.bin", "abcd");
    // The map knows stream 0 only, so stream 3 throws from toLoadedImage itself and no image()
    // call is needed.
    EXPECT_THROW(toLoadedImage(path, tagOf(3), frameId,
                               mapOf(describe(2, 2, 1, CompressionType::none)),
                               LoadCompressed::stored, CompressionType::none),
                 std::out_of_range);
}

TEST(StoredImageInMemory, TheImageFormHandsBackItsBlockUnlessItDecodes) {
    const auto raw = mapOf(describe(4, 1, 1, CompressionType::none));
    const auto block = std::make_shared<const DataBlock>(4, "wxyz");
    const Image image(block, tagOf(0), frameId, raw);
    for (LoadCompressed mode : {LoadCompressed::stored, LoadCompressed::decode}) {
        const LoadedImage loaded = toLoadedImage(image, raw, mode);
        EXPECT_EQ(loaded.size(), 4u);
        // Equal pointers show that the block is shared and not copied. Decode mode does the same
        // here, since uncompressed data needs no decoding.
        EXPECT_EQ(loaded.image().block(), block);
    }

    const QImage grey = greyImage(5, 3);
    const QByteArray png = encoded(grey, "PNG");
    const auto pngMap = mapOf(describe(5, 3, 1, CompressionType::png));
    const Image compressed(std::make_shared<const DataBlock>(png.size(), png.constData()), tagOf(0),
                           frameId, pngMap);
    EXPECT_EQ(toLoadedImage(compressed, pngMap, LoadCompressed::stored).image().block(),
              compressed.block());
    const auto decodedMap = decodedInfoMap(pngMap, true);
    EXPECT_EQ(decodedMap->at(0).compression, CompressionType::none);
    // The source map must keep its PNG entry, because the compressed image still refers to it.
    EXPECT_EQ(pngMap->at(0).compression, CompressionType::png);
    const LoadedImage decoded = toLoadedImage(compressed, decodedMap, LoadCompressed::decode);
    // For an image in memory size() stays at the compressed length even when decoding, while
    // image() gives 5 x 3 = 15 samples. The file form above reports the decoded size instead.
    EXPECT_EQ(decoded.size(), static_cast<std::uint64_t>(png.size()));
    EXPECT_EQ(bytesOf(decoded.image()), rowsOf(grey));
}

TEST(StoredImageInMemory, DecodedInfoMapCopiesOnlyWhenSomethingIsToBeDecoded) {
    const auto raw = mapOf(describe(4, 1, 1, CompressionType::none));
    const auto jpeg =
        std::make_shared<const InfoMap>(InfoMap{{0, describe(4, 1, 1, CompressionType::none)},
                                                {2, describe(4, 1, 1, CompressionType::jpeg)}});
    // These compare shared pointers, so equality means the very same map and not just equal
    // content.
    EXPECT_EQ(decodedInfoMap(raw, true), raw);
    EXPECT_EQ(decodedInfoMap(jpeg, false), jpeg);
    const auto copy = decodedInfoMap(jpeg, true);
    ASSERT_NE(copy, jpeg);
    // Stream 0 needs no decoding but must be in the copy as well, under its own id.
    ASSERT_EQ(copy->size(), 2u);
    EXPECT_EQ(copy->at(2).compression, CompressionType::none);
    EXPECT_EQ(copy->at(2).size.samplesPerLine, 4u);
}

} // namespace
} // namespace qov::patient
