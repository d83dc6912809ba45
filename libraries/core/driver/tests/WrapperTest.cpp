/*
 * Drives a Wrapper through the signals of a Null driver and records what it emits. A stream list
 * from the driver is passed on and turned into a map from stream id to description; the wrapper
 * then listens for frames and turns those that fit the map into images. The tests cover which
 * frames are dropped, when the frame connection is kept, replaced or removed, and what happens
 * while lists and frames arrive on different threads or the driver is being destroyed. Sizes are
 * chosen so that a frame's byte count tells which map it fits.
 */
#include "core/driver/Wrapper.h"
#include "core/driver/Null.h"
#include "core/image/FrameTag.h"

#include <boost/optional/optional.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace qov::driver {
namespace {

// Largest 32-bit value. It serves as a size the fake function answers and as a described size
// whose three factors multiply to nearly 2^96, beyond 64 bits.
constexpr std::uint32_t unreadable = 0xFFFFFFFF;

/// What the fake frame-size function answers.
Size frameSizeAnswer{640, 480, 1};

// Ignores the data, so compressed cases need no real picture; the test sets frameSizeAnswer before
// it sends the frame.
Size fakeFrameSize(const unsigned char*, unsigned long) {
    return frameSizeAnswer;
}

ImageInfo describe(Size size, DataType type = DataType::bPreScan,
                   CompressionType compression = CompressionType::none) {
    ImageInfo info;
    info.size = size;
    info.type = type;
    info.compression = compression;
    return info;
}

// The 4 x 4 x 1 size makes 16 bytes, which the spectrum cases send exactly, so only the spectral
// block and its mode decide whether they pass.
ImageInfo spectrum(boost::optional<sequence::DuplexMode> mode) {
    ImageInfo info = describe({4, 4, 1}, DataType::pwSpectrum);
    if (mode) {
        info.spectral = SpectralInfo{100, 200, *mode};
    }
    return info;
}

// Keeps the order and any repeated ids, since the duplicate test depends on both.
std::shared_ptr<const StreamList> listOf(std::vector<std::pair<std::uint32_t, ImageInfo>> streams) {
    auto list = std::make_shared<StreamList>();
    for (auto& [id, info] : streams) {
        StreamInfo stream;
        stream.streamId = id;
        stream.outputInfo = std::move(info);
        stream.inputInfo = describe({1, 1, 1}, DataType::rf); // never used by the wrapper
        list->streams.push_back(std::move(stream));
    }
    return list;
}

/// A whole frame of `bytes` bytes (no block for 0), tagged with the stream unless none.
StreamedImage frameOf(boost::optional<std::uint32_t> stream, std::size_t bytes,
                      std::uint32_t frameId = 7) {
    StreamedImage frame;
    frame.frameId = frameId;
    if (stream) {
        auto tag = std::make_shared<FrameTag>();
        tag->streamId = *stream;
        frame.tag = std::move(tag);
    }
    if (bytes != 0) {
        frame.data = std::make_shared<DataBlock>(bytes);
    }
    // Marks the frame as complete; a test that wants an incomplete one changes this afterwards.
    frame.received = bytes;
    return frame;
}

/// Records every emission of a wrapper's three signals.
struct Emissions {
    // The slots capture `this`, so the object must stay where it was built; the mutex member
    // already rules out copying and moving.
    explicit Emissions(Wrapper& wrapper) {
        connections.emplace_back(
            wrapper.imageSignal().connect([this](const std::shared_ptr<const Image>& image) {
                // Images may arrive from a streaming thread, while maps and lists are recorded on
                // the thread that sends the lists.
                const std::lock_guard<std::mutex> lock(mutex);
                images.push_back(image);
            }));
        connections.emplace_back(wrapper.infoMapSignal().connect(
            [this](const std::shared_ptr<const InfoMap>& map) { maps.push_back(map); }));
        connections.emplace_back(wrapper.streamListSignal().connect(
            [this](const std::shared_ptr<const StreamList>& list) { lists.push_back(list); }));
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<const Image>> images;
    std::vector<std::shared_ptr<const InfoMap>> maps;
    std::vector<std::shared_ptr<const StreamList>> lists;
    // Declared last and so destroyed first: the slots are disconnected before the vectors they
    // write to are gone.
    std::vector<boost::signals2::scoped_connection> connections;
};

// The wrapper owns the Null driver and `null` is only a reference into it. Member order matters:
// `null` and `seen` are built from the wrapper, and `seen` disconnects before the wrapper ends.
class WrapperTest : public ::testing::Test {
protected:
    WrapperTest()
        : wrapper(DriverPtr(new Null()), &fakeFrameSize),
          null(dynamic_cast<Null&>(wrapper.driver())), seen(wrapper) {
        // The answer is a global, so a value left by an earlier test has to be reset.
        frameSizeAnswer = {640, 480, 1};
    }

    void send(const std::shared_ptr<const StreamList>& list) { null.imageInfoSignal()(list); }

    /// Whether the frame became an image.
    bool accepted(const StreamedImage& frame) {
        // Comparing counts works because a signal runs its slots on the calling thread before it
        // returns.
        const std::size_t before = seen.images.size();
        null.streamedImageSignal()(frame);
        return seen.images.size() > before;
    }

    // Counts the slots on the driver's frame signal, which shows directly whether the wrapper is
    // listening.
    std::size_t imageHandlers() { return null.streamedImageSignal().num_slots(); }

    Wrapper wrapper;
    Null& null;
    Emissions seen;
};

TEST_F(WrapperTest, StreamListGivesOneListAndOneMapWhereTheLaterDuplicateWins) {
    const auto list =
        listOf({{0, describe({10, 1, 1})}, {3, describe({20, 1, 1})}, {0, describe({30, 1, 1})}});
    send(list);
    ASSERT_EQ(seen.lists.size(), 1u);
    EXPECT_EQ(seen.lists[0], list);
    ASSERT_EQ(seen.maps.size(), 1u);
    const InfoMap expected{{0, describe({30, 1, 1})}, {3, describe({20, 1, 1})}};
    EXPECT_TRUE(*seen.maps[0] == expected);
}

TEST_F(WrapperTest, FramesAreNotLookedAtBeforeTheFirstList) {
    EXPECT_EQ(imageHandlers(), 0u);
    EXPECT_FALSE(accepted(frameOf(0, 100)));
    send(listOf({{0, describe({10, 10, 1})}}));
    EXPECT_EQ(imageHandlers(), 1u);
    EXPECT_TRUE(accepted(frameOf(0, 100)));
}

TEST_F(WrapperTest, FramesThatDoNotFitTheirDescriptionAreDropped) {
    using Mode = sequence::DuplexMode;
    const ImageInfo jpeg = describe({640, 480, 1}, DataType::bPreScan, CompressionType::jpeg);
    // Stream 0 describes 128 x 100 x 2 = 25600 bytes. Stream 6 describes 65536 x 65536 = 2^32
    // bytes, which would wrap to 0 in 32 bits and then match an empty frame.
    send(listOf({
        {0, describe({128, 100, 2})},
        {1, spectrum(boost::none)},
        {2, spectrum(Mode::bimage)},
        {3, spectrum(Mode::duplex)},
        {4, spectrum(Mode::mono)},
        {5, jpeg},
        {6, describe({65536, 65536, 1})},
        {7, describe({unreadable, unreadable, unreadable})},
    }));
    const struct {
        const char* name;
        boost::optional<std::uint32_t> stream;
        std::size_t bytes;
        std::int64_t missing; // bytes not received
        Size frameSize;
        bool accepted;
    } cases[] = {
        {"exact size", 0u, 25600, 0, {}, true},
        {"one byte short", 0u, 25599, 0, {}, false},
        {"one byte long", 0u, 25601, 0, {}, false},
        {"no tag is stream 0", boost::none, 25600, 0, {}, true},
        {"unknown stream", 9u, 25600, 0, {}, false},
        {"incomplete", 0u, 25600, 1, {}, false},
        {"received more than the block", 0u, 25600, -1, {}, false},
        {"spectrum without spectral block", 1u, 16, 0, {}, false},
        {"spectrum in bimage mode", 2u, 16, 0, {}, false},
        {"spectrum in duplex mode", 3u, 16, 0, {}, true},
        {"spectrum in mono mode", 4u, 16, 0, {}, true},
        {"compressed, described size", 5u, 5000, 0, {640, 480, 1}, true},
        {"compressed, other width", 5u, 5000, 0, {641, 480, 1}, false},
        {"compressed, other height", 5u, 5000, 0, {640, 481, 1}, false},
        {"compressed, other sample size", 5u, 5000, 0, {640, 480, 2}, false},
        {"compressed, unreadable", 5u, 5000, 0, {unreadable, unreadable, 1}, false},
        {"2^32 bytes described, none received", 6u, 0, 0, {}, false},
        {"product beyond 64 bits, none received", 7u, 0, 0, {}, false},
    };
    // Plain frames must match the described byte count. Compressed ones are judged by the answered
    // size instead: 5000 bytes pass for 640 x 480, but a difference in any one field refuses them.
    for (const auto& c : cases) {
        frameSizeAnswer = c.frameSize;
        StreamedImage frame = frameOf(c.stream, c.bytes);
        // Signed arithmetic lets `missing` be negative: 1 gives 25599 received bytes and -1 gives
        // 25601, both against a block of 25600.
        frame.received = static_cast<std::uint64_t>(static_cast<std::int64_t>(c.bytes) - c.missing);
        EXPECT_EQ(accepted(frame), c.accepted) << c.name;
    }
}

TEST_F(WrapperTest, ImageSharesTheFramesBlockAndTagAndTheMap) {
    send(listOf({{4, describe({8, 2, 1})}}));
    const StreamedImage frame = frameOf(4u, 16, 1234);
    ASSERT_TRUE(accepted(frame));
    const Image& image = *seen.images.back();
    // These compare pointers, not contents: block, tag and map are shared with the image rather
    // than copied.
    EXPECT_EQ(image.block(), frame.data);
    EXPECT_EQ(image.tag(), frame.tag);
    EXPECT_EQ(image.hardwareId(), 1234u);
    EXPECT_EQ(image.infoMap(), seen.maps.back());
}

TEST_F(WrapperTest, EqualListsKeepTheFirstImageConnection) {
    send(listOf({{0, describe({10, 10, 1})}}));
    send(listOf({{0, describe({10, 10, 1})}}));
    ASSERT_EQ(seen.maps.size(), 2u);
    // Each list yields a new map object that is announced, yet with equal contents the frame
    // connection stays on the first map, as the image below shows.
    EXPECT_NE(seen.maps[0], seen.maps[1]);
    EXPECT_EQ(imageHandlers(), 1u);
    ASSERT_TRUE(accepted(frameOf(0, 100)));
    EXPECT_EQ(seen.images.back()->infoMap(), seen.maps[0]);

    // The same map object given again changes nothing either.
    wrapper.newImageInfo(seen.maps[0]);
    EXPECT_EQ(seen.maps.size(), 3u);
    EXPECT_EQ(imageHandlers(), 1u);
}

TEST_F(WrapperTest, ChangedListRehooksOnTheNewMap) {
    send(listOf({{0, describe({10, 10, 1})}}));
    send(listOf({{0, describe({20, 10, 1})}}));
    // Still one slot: the old connection is replaced, not joined by a second. A frame of 100 bytes
    // no longer fits, one of 200 does.
    EXPECT_EQ(imageHandlers(), 1u);
    EXPECT_FALSE(accepted(frameOf(0, 100)));
    ASSERT_TRUE(accepted(frameOf(0, 200)));
    EXPECT_EQ(seen.images.back()->infoMap(), seen.maps[1]);
}

TEST_F(WrapperTest, AFrameSentOnTheAnnouncementOfItsMapIsKept) {
    // A scanner may stream the moment its description is out; the hook stands for that.
    std::vector<std::size_t> sizes;
    // Sends a fitting frame from inside the announcement, so the wrapper must already listen with
    // the new map by then. In the second round a connection still on the old map would expect 100
    // bytes and drop the 200.
    const boost::signals2::scoped_connection streamer =
        wrapper.infoMapSignal().connect([&](const std::shared_ptr<const InfoMap>& map) {
            const Size size = map->at(0).size;
            sizes.push_back(size.samplesPerLine);
            null.streamedImageSignal()(frameOf(0, size.samplesPerLine * size.numberOfLines));
        });
    send(listOf({{0, describe({10, 10, 1})}}));
    send(listOf({{0, describe({20, 10, 1})}}));
    ASSERT_EQ(sizes, (std::vector<std::size_t>{10, 20}));
    ASSERT_EQ(seen.images.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seen.images[i]->block()->size(), sizes[i] * 10) << i;
        EXPECT_EQ(seen.images[i]->infoMap(), seen.maps[i]) << i;
    }
}

TEST_F(WrapperTest, NullMapStopsImageHandlingUntilTheNextList) {
    send(listOf({{0, describe({10, 10, 1})}}));
    // A null map is not announced, but it removes the frame connection.
    wrapper.newImageInfo(nullptr);
    EXPECT_EQ(seen.maps.size(), 1u);
    EXPECT_EQ(imageHandlers(), 0u);
    EXPECT_FALSE(accepted(frameOf(0, 100)));

    // The same content as before hooks again: the old map was let go.
    send(listOf({{0, describe({10, 10, 1})}}));
    EXPECT_TRUE(accepted(frameOf(0, 100)));
}

// One thread alternates frames of 100 and 200 bytes while the other alternates the two lists. A
// frame may be dropped, but an image whose block and map disagree would mean the map changed
// between check and use.
TEST_F(WrapperTest, EachImageCarriesTheMapItWasCheckedAgainst) {
    const auto small = listOf({{0, describe({10, 10, 1})}});
    const auto large = listOf({{0, describe({20, 10, 1})}});
    std::atomic<bool> done{false};
    std::thread stream([&] {
        for (std::size_t i = 0; !done; ++i) {
            null.streamedImageSignal()(frameOf(0, i % 2 == 0 ? 100 : 200));
        }
    });
    for (int i = 0; i < 1000; ++i) {
        send(i % 2 == 0 ? small : large);
    }
    done = true;
    stream.join();
    // With the other thread joined, this pair surely fits, so there is at least one image even if
    // every earlier frame was dropped.
    send(small);
    null.streamedImageSignal()(frameOf(0, 100));

    ASSERT_FALSE(seen.images.empty());
    for (const auto& image : seen.images) {
        const Size& size = image->infoMap()->at(0).size;
        ASSERT_EQ(image->block()->size(), size.samplesPerLine * size.numberOfLines);
    }
}

/// A driver that acts once more while it is being destroyed.
class Departing : public Null {
public:
    // The body runs before the Null base is destroyed, so the inherited signals can still be
    // emitted from it. The default hook is an empty lambda because calling an empty std::function
    // would throw.
    ~Departing() override { onDestroy(); }
    std::function<void()> onDestroy = [] {};
};

TEST(WrapperLifetime, TheDriverEndsBeforeTheSignalsAndHearsNoMore) {
    auto* driver = new Departing();
    auto wrapper = std::make_unique<Wrapper>(DriverPtr(driver), &fakeFrameSize);
    Emissions seen(*wrapper);
    const auto list = listOf({{0, describe({10, 10, 1})}});
    driver->imageInfoSignal()(list);
    driver->streamedImageSignal()(frameOf(0, 100));
    ASSERT_EQ(seen.images.size(), 1u);

    // unique_ptr::reset clears its pointer before it deletes the object, so the hook needs this
    // raw copy to reach the wrapper.
    Wrapper* dying = wrapper.get();
    driver->onDestroy = [&] {
        driver->imageInfoSignal()(list);
        driver->streamedImageSignal()(frameOf(0, 100));
        dying->streamListSignal()(list); // still alive
    };
    wrapper.reset();
    // Only the direct emission on the wrapper's own signal arrives, making two lists. The driver's
    // last list and frame reach nobody, so maps and images stay at one.
    EXPECT_EQ(seen.lists.size(), 2u);
    EXPECT_EQ(seen.maps.size(), 1u);
    EXPECT_EQ(seen.images.size(), 1u);
}

TEST(WrapperLifetime, NeedsADriver) {
    EXPECT_THROW(Wrapper(DriverPtr(), &fakeFrameSize), std::invalid_argument);
}

} // namespace
} // namespace qov::driver
