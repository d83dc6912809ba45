/*
 * Tests the read-only device that presents a capture's images, maps and pictograms as one byte
 * stream with a separator between pieces. The fixture builds images whose bytes come from a loader
 * and counts the blocks alive, so the tests can see when the device loads an image and when it
 * lets go. The tests cover the layout, rereading after a seek, the release of images already
 * passed, and size limits. They also cover failures: a missing map or bundle and an oversized one
 * fail on creation, an image that contradicts its record fails on reading.
 */
#include "gui/cloud/transfer/ImageDevice.h"
#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/ErrorOf.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>

namespace qov::cloud {
namespace {

const QUuid cineId("{01234567-89ab-cdef-0123-456789abcdef}");

/// Images whose bytes are made on demand; `live` counts the materialised ones alive.
struct Fixture {
    // Shared with the loaders and block deleters, so the count stays valid for blocks that outlive
    // the fixture.
    std::shared_ptr<std::atomic<int>> live = std::make_shared<std::atomic<int>>(0);

    // An empty mapId makes an image without a map. The default recordedSize, all bits set, means
    // the real length of bytes; another value lets the record disagree with what the loader
    // delivers.
    LoadedImage image(const QByteArray& bytes, const std::string& mapId = {},
                      std::uint64_t recordedSize = ~std::uint64_t{0}, bool throws = false) {
        ImageInfo info;
        if (!mapId.empty()) {
            info.map = MapSettings();
            info.map->mapId = mapId;
        }
        auto map = InfoMap::make({{1, info}});
        auto tag = std::make_shared<FrameTag>();
        tag->streamId = 1;
        auto counter = live;
        auto loader = [bytes, counter, throws](const ImageInfo&, std::uint32_t, std::uint64_t) {
            // Throws before counting, so a failed load leaves live unchanged.
            if (throws) {
                throw std::runtime_error("disk gone");
            }
            ++*counter;
            // The custom deleter lowers the count when the last owner releases the block, which
            // makes live the number of blocks held at that moment.
            return std::shared_ptr<const DataBlock>(
                new DataBlock(static_cast<std::size_t>(bytes.size()), bytes.constData()),
                [counter](const DataBlock* block) {
                    --*counter;
                    delete block;
                });
        };
        const std::uint64_t size = recordedSize == ~std::uint64_t{0}
                                       ? static_cast<std::uint64_t>(bytes.size())
                                       : recordedSize;
        return LoadedImage(size, tag, 0, map, loader);
    }
};

// Reads in steps until the device reports its end. A result of 0 is the end and -1 a failure, so
// the check inside the loop tells a complete read from one cut short.
QByteArray readAll(QIODevice& device, qint64 step) {
    QByteArray all;
    QByteArray chunk(static_cast<int>(step), '\0');
    for (;;) {
        const qint64 n = device.read(chunk.data(), step);
        if (n <= 0) {
            EXPECT_EQ(n, 0);
            return all;
        }
        all += chunk.left(static_cast<int>(n));
    }
}

TEST(ImageBundle, LayoutOfImagesMapsAndPictograms) {
    Fixture f;
    const QByteArray sep = imageSeparator(cineId);
    // 44 is three hyphens, the 38 characters of the id in braces, and three hyphens.
    ASSERT_EQ(sep.size(), 44);
    EXPECT_EQ(sep, "---{01234567-89ab-cdef-0123-456789abcdef}---");
    struct Case {
        const char* name;
        patient::LoadedImages images;
        QByteArray expected;
    };
    patient::LoadedImages twoPlain;
    twoPlain.images = {f.image("AAA"), f.image("BB")};
    patient::LoadedImages withMap;
    withMap.images = {f.image("I", "m1")};
    // The map "unused" belongs to no image and must not appear in the stream.
    withMap.maps = {{"m1", "MAP1"}, {"unused", "X"}};
    patient::LoadedImages sharedMap;
    // Images use m2, m1, m2, so MAP2 is written before MAP1 and just once, although the key order
    // is the reverse. The pictograms are listed as b, a and come out as a, b.
    sharedMap.images = {f.image("I", "m2"), f.image("J", "m1"), f.image("K", "m2")};
    sharedMap.maps = {{"m1", "MAP1"}, {"m2", "MAP2"}};
    sharedMap.pictograms = {{"b", "PB"}, {"a", "PA"}};
    const Case cases[] = {
        {"two images", twoPlain, "AAA" + sep + "BB"},
        {"one image and its map", withMap, "I" + sep + "MAP1"},
        {"a shared map once, maps by first use, pictograms by key", sharedMap,
         "I" + sep + "J" + sep + "K" + sep + "MAP2" + sep + "MAP1" + sep + "PA" + sep + "PB"},
        {"empty", patient::LoadedImages(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device =
            makeImageDevice(cineId, std::make_shared<const patient::LoadedImages>(c.images));
        EXPECT_EQ(device->size(), c.expected.size());
        // Steps of 5 bytes are shorter than the separator, so reads begin and end inside pieces as
        // well as at their edges.
        EXPECT_EQ(readAll(*device, 5), c.expected);
    }
    EXPECT_EQ(*f.live, 0);
}

TEST(ImageBundle, MissingMapIsNamed) {
    Fixture f;
    patient::LoadedImages images;
    images.images = {f.image("I", "gone")};
    EXPECT_EQ(test::errorOf([&] {
                  makeImageDevice(cineId, std::make_shared<const patient::LoadedImages>(images));
              }),
              "Could not find map 'gone'");
}

// The store may answer a capture without its bundle: the error names it, and the uploader
// reports it as that item's failure instead of dying on it.
TEST(ImageBundle, NullBundleIsNamed) {
    EXPECT_EQ(test::errorOf([&] { makeImageDevice(cineId, nullptr); }),
              "No images for capture {01234567-89ab-cdef-0123-456789abcdef}");
}

TEST(ImageBundle, RereadsIdenticallyAndHoldsOnlyWhatTheLastReadTouched) {
    Fixture f;
    auto images = std::make_shared<patient::LoadedImages>();
    for (int i = 0; i < 6; ++i) {
        // Lengths from 3000 to 3005 with a different letter each, so a piece out of place or off
        // by one byte changes the result.
        images->images.push_back(f.image(QByteArray(3000 + i, static_cast<char>('a' + i))));
    }
    const auto device = makeImageDevice(cineId, images);
    auto& bundle = static_cast<ImageDevice&>(*device);
    images.reset(); // the device keeps them alive
    QByteArray first;
    QByteArray chunk(1024, '\0');
    qint64 n = 0;
    while ((n = device->read(chunk.data(), 1024)) > 0) {
        first += chunk.left(static_cast<int>(n));
        // A 1024-byte read is shorter than any image here, so it can touch the end of one and the
        // start of the next, but not a third.
        EXPECT_LE(*f.live, 2);
        EXPECT_LE(bundle.heldPieces(), 3); // two images and the separator between
    }
    ASSERT_TRUE(device->seek(0));
    EXPECT_EQ(readAll(*device, 1024), first);
    // The six images add 0 + 1 + ... + 5 = 15 bytes to 6 * 3000, and five separators of 44 bytes
    // stand between them: 18235 in all.
    EXPECT_EQ(first.size(), 6 * 3000 + 15 + 5 * 44);
    EXPECT_EQ(first.left(3000), QByteArray(3000, 'a'));
}

TEST(ImageBundle, ReleasesAnImageOnTheFirstReadPastIt) {
    Fixture f;
    auto images = std::make_shared<patient::LoadedImages>();
    images->images = {f.image("AAAA"), f.image("BBBB")};
    const auto device = makeImageDevice(cineId, images);
    char out[48];
    ASSERT_EQ(device->read(out, 4), 4);   // finishes A exactly
    // The count is 1, not 2, so the second image has not been loaded ahead either.
    EXPECT_EQ(*f.live, 1);                // not released by the read that finished it
    ASSERT_EQ(device->read(out, 44), 44); // starts at the boundary: the separator
    EXPECT_EQ(QByteArray(out, 3), "---");
    EXPECT_EQ(*f.live, 0);
    ASSERT_EQ(device->read(out, 2), 2);
    EXPECT_EQ(QByteArray(out, 2), "BB");
    EXPECT_EQ(*f.live, 1);
    // Going back must load the first image again and release the second, so the count stays at 1.
    ASSERT_TRUE(device->seek(0)); // a released image comes back when read again
    ASSERT_EQ(device->read(out, 2), 2);
    EXPECT_EQ(QByteArray(out, 2), "AA");
    EXPECT_EQ(*f.live, 1);
}

TEST(ImageBundle, ImagesThatDoNotMatchTheirRecordFailTheRead) {
    Fixture f;
    struct Case {
        const char* name;
        // Each bad image is recorded as 3 bytes long, while its loader gives 4 bytes, 2 bytes or
        // an exception.
        LoadedImage bad;
    };
    const Case cases[] = {
        {"longer than recorded", f.image("AAAA", {}, 3)},
        {"shorter than recorded", f.image("AA", {}, 3)},
        {"throwing loader", f.image("AAA", {}, 3, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto images = std::make_shared<patient::LoadedImages>();
        images->images = {f.image("OK"), c.bad};
        const auto device = makeImageDevice(cineId, images);
        // The size comes from the recorded lengths, so it is known before any loader runs: 2 for
        // "OK", 44 for the separator, 3 for the bad image.
        EXPECT_EQ(device->size(), 2 + 44 + 3);
        QCryptographicHash hash(QCryptographicHash::Md5);
        // addData returns false unless it reads the device to its end, so a hash over a damaged
        // bundle cannot pass as complete.
        EXPECT_FALSE(hash.addData(device.get()));
        char out[8];
        // Position 46 is the first byte of the bad image. The read must report -1, since a short
        // count or 0 would look like the normal end of the data.
        ASSERT_TRUE(device->seek(46));
        EXPECT_EQ(device->read(out, 8), -1);
    }
}

TEST(ImageBundle, SizesPastASigned64BitCountAreRefused) {
    Fixture f;
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    struct Case {
        const char* name;
        std::vector<std::uint64_t> recorded;
        bool fits;
    };
    // The separator counts too: most - 44 plus 44 plus 1 is one past the limit, while most - 45
    // plus 44 plus 1 hits it exactly.
    const Case cases[] = {
        {"one image past", {most + 1}, false},
        {"each fits, the bundle does not", {most - 44, 1}, false},
        {"the bundle exactly at the limit", {most - 45, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto images = std::make_shared<patient::LoadedImages>();
        for (const std::uint64_t size : c.recorded) {
            // The real image is one byte; creating the device needs just the recorded size.
            images->images.push_back(f.image("A", {}, size));
        }
        if (c.fits) {
            EXPECT_EQ(makeImageDevice(cineId, images)->size(), static_cast<qint64>(most));
        } else {
            EXPECT_EQ(test::errorOf([&] { makeImageDevice(cineId, images); }),
                      "Image bundle of cine {01234567-89ab-cdef-0123-456789abcdef} is too large "
                      "to upload");
        }
    }
    EXPECT_EQ(*f.live, 0);
}

TEST(ImageBundle, IsReadOnly) {
    const auto device = makeImageDevice(cineId, std::make_shared<patient::LoadedImages>());
    // A random-access device has a size and can seek, which the rereading tests depend on.
    EXPECT_FALSE(device->isSequential());
    EXPECT_EQ(device->write("x", 1), -1);
}

} // namespace
} // namespace qov::cloud
