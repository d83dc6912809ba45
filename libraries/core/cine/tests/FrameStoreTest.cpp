/*
 * Checks how a frame store turns incoming image pairs into B and colour sets, spectrum sweeps and
 * frames, and how it then trims and looks up what it holds. The tests build a stream map, feed
 * images through the store and compare the result of an add with the state left behind. Stream
 * keys choose the image type through the map, while ids and times decide grouping, order and frame
 * limits. A fixture shares one B set and a spectrum sweep among the tests where a set accompanies
 * later spectrum frames. The last test drives the index without a store, on images that have no
 * pixel data.
 */
#include "core/cine/FrameStore.h"

#include "core/cine/tests/CineTestSupport.h"
#include "core/image/LoadedImage.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qov::cine {
namespace {

using namespace test;
using sequence::DuplexMode;

// Keeps the order of the images, so a comparison checks which images came back and also their
// sequence.
std::vector<std::uint64_t> timesOf(const std::vector<Image>& images) {
    std::vector<std::uint64_t> times;
    for (const auto& image : images) {
        times.push_back(image.time());
    }
    return times;
}

/// Adds the image as both received and processed.
boost::optional<AddResult> add(FrameStore& store, const ImagePtr& image) {
    // Both halves of the pair are one object here, so its bytes count once. Tests that need
    // different halves call the store directly.
    return store.add(image, image);
}

// The map describes just the B stream, so there is no colour to wait for and an image completes
// its set at once. With a single member, the frame starts and ends at that image's time.
TEST(FrameStoreTest, OneBStreamMakesASetAndAFramePerImage) {
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    FrameStore store;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto result = add(store, image(map, 1, i, 10 * ms * i));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->context, ContextType::bColor);
        ASSERT_EQ(result->images->size(), 1u);
        EXPECT_EQ(result->frame, Frame(10 * ms * i, 10 * ms * i));
    }
    EXPECT_EQ(store.frames(), (std::vector<Frame>{{0, 0}, {10 * ms, 10 * ms}, {20 * ms, 20 * ms}}));
    EXPECT_FALSE(store.hasSpectrum());
}

// When the map also has a colour stream, a B image alone stays pending and add returns nothing
// until colour arrives. A fresh store per case keeps a pending B from leaking into the next one.
TEST(FrameStoreTest, BAndColourStreamsGroupIntoSets) {
    const auto map =
        InfoMap::make({{1, stream(DataType::bPreScan)}, {2, stream(DataType::colorPreScan)}});
    struct Case {
        const char* name;
        std::vector<std::uint32_t> keys;
        bool completes;                     // after the last image
        std::vector<std::uint32_t> lastSet; // keys of the set handed out, if complete
    };
    const Case cases[] = {
        {"B then colour completes", {1, 2}, true, {1, 2}},
        {"B, B restarts at the second B", {1, 1, 2}, true, {1, 2}},
        {"B, colour, B leaves the new B alone", {1, 2, 1}, false, {}},
        {"the new B then completes with colour", {1, 2, 1, 2}, true, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameStore store;
        boost::optional<AddResult> result;
        std::uint32_t id = 0;
        for (const auto key : c.keys) {
            // The result is overwritten on purpose: the cases judge just the last add. In B,
            // colour, B the second add completes a set, yet the third must come back empty.
            result = add(store, image(map, key, id, id * ms));
            ++id;
        }
        ASSERT_EQ(bool(result), c.completes);
        if (result) {
            std::vector<std::uint32_t> keys;
            for (const auto& member : *result->images) {
                keys.push_back(member.streamId());
            }
            EXPECT_EQ(keys, c.lastSet);
            // The frame runs from the first member's time to the last one's. For keys 1, 1, 2 at
            // 0, 1 and 2 ms, a set restarted at the second B gives 1 ms to 2 ms.
            EXPECT_EQ(result->frame,
                      Frame(result->images->front().time(), result->images->back().time()));
        }
    }
}

// The first cut counts the newest strip's own length: at 12 ms the sweep covers 16 ms, too little,
// and at 16 ms it covers 20 ms, giving the frame 0 to 16 ms. Later cuts compare strip time with
// the last end: 32 - 16 = 16 ms is too little, 36 - 16 = 20 ms is enough. Hence 36, 56 and 76 ms.
TEST(FrameStoreTest, MonoSpectrumStripsCutFramesPastASixtiethOfASecond) {
    // 4 ms strips: the first frame once the sweep covers more than 16666665 ns, then one
    // whenever the newest strip is that far past the last frame's end.
    const auto map = InfoMap::make({{5, spectrum(DuplexMode::mono, 4, 1000)}});
    FrameStore store;
    boost::optional<AddResult> last;
    for (std::uint32_t i = 0; i <= 20; ++i) {
        last = add(store, image(map, 5, i, 4 * ms * i));
        ASSERT_TRUE(last);
        EXPECT_EQ(last->context, ContextType::spectrum);
        EXPECT_EQ(last->images->size(), i + 1u) << "one growing sweep";
    }
    EXPECT_EQ(store.frames(),
              (std::vector<Frame>{
                  {0, 16 * ms}, {36 * ms, 36 * ms}, {56 * ms, 56 * ms}, {76 * ms, 76 * ms}}));
    // The strip at 80 ms cuts nothing, being 4 ms past the last end, so its result still carries
    // the latest frame.
    EXPECT_EQ(last->frame, Frame(76 * ms, 76 * ms));
    EXPECT_TRUE(store.hasSpectrum());
    EXPECT_EQ(store.index().sweeps().size(), 1u);
}

// The same 4 ms spacing up to 76 ms would cut four frames in mono mode. Here the sweep grows to 20
// strips, but the result carries a default frame and the frame list stays empty.
TEST(FrameStoreTest, DuplexAndBimageStripsJoinTheSweepWithoutFrames) {
    for (const auto mode : {DuplexMode::duplex, DuplexMode::bimage}) {
        const auto map = InfoMap::make({{5, spectrum(mode)}});
        FrameStore store;
        boost::optional<AddResult> last;
        for (std::uint32_t i = 0; i < 20; ++i) {
            last = add(store, image(map, 5, i, 4 * ms * i));
        }
        ASSERT_TRUE(last);
        EXPECT_EQ(last->images->size(), 20u);
        EXPECT_EQ(last->frame, Frame());
        EXPECT_TRUE(store.frames().empty());
        EXPECT_TRUE(store.hasSpectrum());
    }
}

TEST(FrameStoreTest, ASweepRestartsOnANewDescriptionOrAnOlderId) {
    const auto map = InfoMap::make({{5, spectrum(DuplexMode::duplex)}});
    const auto other = InfoMap::make({{5, spectrum(DuplexMode::duplex, 8)}});
    FrameStore store;
    add(store, image(map, 5, 10, 1 * ms));
    add(store, image(map, 5, 11, 2 * ms));
    // Id 3 after 11 runs backwards, which starts a new sweep although the time still advances.
    EXPECT_EQ(add(store, image(map, 5, 3, 3 * ms))->images->size(), 1u);
    // Id 12 is newer than 3, so it is the changed description, 8 lines instead of 4, that starts
    // the third sweep.
    EXPECT_EQ(add(store, image(other, 5, 12, 4 * ms))->images->size(), 1u);
    EXPECT_EQ(store.index().sweeps().size(), 3u);
}

// A vibro image completes a set by itself, even when the map also lists a B stream. The result has
// a frame for showing it live, but the store's frame list must not gain one.
TEST(FrameStoreTest, VibroSetsGoLiveWithoutFrames) {
    const auto map = InfoMap::make(
        {{1, stream(DataType::bPreScan)}, {6, stream(DataType::vibroElastographyImage)}});
    const auto vibroOnly = InfoMap::make({{6, stream(DataType::vibroElastographyImage)}});
    for (const auto& m : {map, vibroOnly}) {
        FrameStore store;
        const auto result = add(store, image(m, 6, 1, 5 * ms));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->context, ContextType::vibro);
        EXPECT_EQ(result->frame, Frame(5 * ms, 5 * ms));
        EXPECT_TRUE(store.frames().empty());
        EXPECT_EQ(store.size(), 1u);
    }
}

// Empty here means that no set or sweep came of the image, not that the add failed: the pair is
// still stored.
TEST(FrameStoreTest, ImagesWithoutContextAreStoredButMakeNothing) {
    const auto map = InfoMap::make({{9, stream(DataType::rf)}});
    FrameStore store;
    EXPECT_FALSE(add(store, image(map, 9, 1, 1)));
    EXPECT_EQ(store.size(), 1u);
    EXPECT_TRUE(store.frames().empty());
}

TEST(FrameStoreTest, AnUnknownStreamThrowsAndLeavesTheStoreUnchanged) {
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    FrameStore store;
    add(store, image(map, 1, 1, 1 * ms));
    const auto lost = image(map, 7, 2, 2 * ms);
    // The first image is valid and the second has a key the map lacks. The lookup has to fail
    // before either half is stored, or the size and frame checks below would see a half-finished
    // add.
    EXPECT_THROW(store.add(image(map, 1, 2, 2 * ms), lost), std::out_of_range);
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(store.frames().size(), 1u);
    EXPECT_EQ(store.bytes(), 0u);
}

// Times arrive as 30, 10, 20 and must come back sorted. The pairs weigh 0 + 5, 7 shared, and 3 + 2
// bytes, 17 in total, and the limit is inclusive: 17 is held, 18 is not.
TEST(FrameStoreTest, PairsStayInTimeOrderAndCountTheirBytes) {
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    FrameStore store;
    store.add(image(map, 1, 1, 30), image(map, 1, 1, 30, 5));
    add(store, image(map, 1, 2, 10, 7));
    store.add(image(map, 1, 3, 20, 3), image(map, 1, 3, 20, 2));
    EXPECT_EQ(timesOf(store.images(true)), (std::vector<std::uint64_t>{10, 20, 30}));
    EXPECT_EQ(store.bytes(), 7u + 5u + 5u) << "a shared image counts once";
    EXPECT_TRUE(store.holdsBytes(17));
    EXPECT_FALSE(store.holdsBytes(18));
}

// The span from oldest to newest image is rounded before it is subtracted: 4.4 s counts as 4 and
// leaves 16, 4.6 s counts as 5 and leaves 15. Past the limit the result goes negative instead of
// stopping at 0.
TEST(FrameStoreTest, RemainingSecondsRoundsToTheNearestSecond) {
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    struct Case {
        std::uint64_t span;
        int remaining;
        bool holds;
    };
    const Case cases[] = {
        {4400 * ms, 16, false}, {4600 * ms, 15, false}, {20 * sec, 0, true}, {21 * sec, -1, true}};
    for (const auto& c : cases) {
        FrameStore store;
        add(store, image(map, 1, 1, 100 * sec));
        add(store, image(map, 1, 2, 100 * sec + c.span));
        EXPECT_EQ(store.remainingSeconds(20), c.remaining) << c.span;
        EXPECT_EQ(store.holdsSeconds(20), c.holds) << c.span;
    }
    FrameStore one;
    add(one, image(map, 1, 1, 100 * sec));
    EXPECT_EQ(one.remainingSeconds(20), 20);
    // One image has no span, so it does not satisfy even a request for zero seconds.
    EXPECT_FALSE(one.holdsSeconds(0));
}

// The cut includes its own limit. With the newest image at 129 s the limit is 109 s, and the image
// at 109 s goes too, leaving 110 to 129 s. That is 20 images but a span of 19 s, so 20 seconds are
// not held.
TEST(FrameStoreTest, TrimToSecondsKeepsTheNewestSpan) {
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    FrameStore store;
    for (std::uint32_t i = 0; i < 30; ++i) {
        add(store, image(map, 1, i, 100 * sec + i * sec));
        store.trimToSeconds(20);
    }
    EXPECT_EQ(store.size(), 20u);
    EXPECT_EQ(store.frames().front().start, 110 * sec);
    EXPECT_FALSE(store.holdsSeconds(20));

    FrameStore single;
    add(single, image(map, 1, 0, 500 * sec));
    single.trimToSeconds(20);
    EXPECT_EQ(single.size(), 1u);
}

TEST(FrameStoreTest, AYoungClockTrimsNothing) {
    // The newest time lies below the span: nothing is old enough (no wrap to "all").
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    FrameStore store;
    add(store, image(map, 1, 0, 1 * sec));
    add(store, image(map, 1, 1, 3 * sec));
    store.trimToSeconds(20);
    EXPECT_EQ(store.size(), 2u);
}

TEST(FrameStoreTest, TrimToBytesDropsTheOldestThatDoNotFit) {
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    FrameStore store;
    for (std::uint32_t i = 0; i < 5; ++i) {
        add(store, image(map, 1, i, i * ms, 10));
    }
    store.trimToBytes(100);
    EXPECT_EQ(store.size(), 5u);
    store.trimToBytes(30);
    EXPECT_EQ(timesOf(store.images(true)), (std::vector<std::uint64_t>{2 * ms, 3 * ms, 4 * ms}));
    EXPECT_EQ(store.bytes(), 30u);
    // Pairs are dropped whole: 30 bytes exceed the limit by one, so a full 10-byte pair goes and
    // 20 bytes remain.
    store.trimToBytes(29);
    EXPECT_EQ(store.size(), 2u);
    store.trimToBytes(0);
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.bytes(), 0u);
}

/// A B stream with a mono spectrum: a B set at 0, strips every 4 ms from 10 ms.
class CompanionTest : public ::testing::Test {
protected:
    void SetUp() override {
        map = InfoMap::make({{1, stream(DataType::bPreScan)}, {5, spectrum(DuplexMode::mono)}});
        // The B set completes without waiting for the spectrum stream. Id 100 lies outside the
        // strips' ids 0 to 9, so tests can recognise this image by id.
        add(store, image(map, 1, 100, 0));
        for (std::uint32_t i = 0; i < 10; ++i) {
            add(store, image(map, 5, i, 10 * ms + 4 * ms * i));
        }
    }
    std::shared_ptr<const InfoMap> map;
    FrameStore store;
};

// The distance runs from the B set at 0: 14 ms is too short and 18 ms is enough, then 38 ms is 20
// ms past 18 ms. The index keeps three entries, the set and two spectrum frames, but lists just
// the latter as frames.
TEST_F(CompanionTest, SpectrumFramesFollowTheBSet) {
    // A set followed by spectrum frames is their companion, not a frame of its own.
    EXPECT_EQ(store.frames(), (std::vector<Frame>{{18 * ms, 18 * ms}, {38 * ms, 38 * ms}}));
    EXPECT_EQ(store.index().entries().size(), 3u);
    const auto shown = store.frameAt(18 * ms);
    ASSERT_TRUE(shown.images);
    EXPECT_EQ(shown.images->front().hardwareId(), 100u)
        << "the earlier B set goes with a spectrum frame";
    ASSERT_TRUE(shown.sweep);
    // The lookup hands out the whole sweep, up to 46 ms, not just the strips up to the frame's
    // time.
    EXPECT_EQ(shown.sweep->size(), 10u);
    EXPECT_EQ(shown.frame, Frame(18 * ms, 18 * ms));
}

// The frame at 38 ms still needs a B image to go with it, so the set at 0 survives a cut at 25 ms
// that removes the strips before 26 ms and the frame at 18 ms.
TEST_F(CompanionTest, ErasingPastAllBSetsKeepsTheLastSetInFront) {
    store.eraseBefore(25 * ms);
    EXPECT_EQ(store.frames(), (std::vector<Frame>{{38 * ms, 38 * ms}}))
        << "the companion is no frame";
    const auto kept = store.images(true);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front().hardwareId(), 100u);
    EXPECT_EQ(timesOf(kept), (std::vector<std::uint64_t>{0, 26 * ms, 30 * ms, 34 * ms, 38 * ms,
                                                         42 * ms, 46 * ms}));
    const auto shown = store.frameAt(38 * ms);
    ASSERT_TRUE(shown.images);
    EXPECT_EQ(shown.images->front().hardwareId(), 100u);
    EXPECT_EQ(shown.sweep->front().time(), 26 * ms);

    // Trimming again keeps the companion's pairs in front.
    store.eraseBefore(30 * ms);
    EXPECT_EQ(timesOf(store.images(false)).front(), 0u);
    // The strip at exactly 30 ms is erased along with the one at 26 ms. The companion at 0 and the
    // strips at 34, 38, 42 and 46 ms remain.
    EXPECT_EQ(store.size(), 5u);
}

// A miss by one nanosecond on either side returns no images, no sweep and a default frame, not the
// nearest frame. An empty store answers the same way.
TEST_F(CompanionTest, FrameAtNeedsAnExactStart) {
    EXPECT_FALSE(store.frameAt(18 * ms + 1).images);
    EXPECT_FALSE(store.frameAt(18 * ms - 1).sweep);
    EXPECT_EQ(store.frameAt(18 * ms - 1).frame, Frame());
    EXPECT_FALSE(FrameStore().frameAt(0).images);
}

TEST_F(CompanionTest, QueriesSelectTheImagesAsked) {
    // Id and time must both fit: strip 2 lies at 10 + 2 x 4 = 18 ms, while id 77 does not exist
    // and is skipped. Results follow the order of the request, and a repeated match is returned
    // twice.
    const std::vector<ImageMatch> matches{{2, 18 * ms}, {77, 18 * ms}, {100, 0}, {2, 18 * ms}};
    EXPECT_EQ(timesOf(store.imagesMatching(true, matches)),
              (std::vector<std::uint64_t>{18 * ms, 0, 18 * ms}));
    EXPECT_EQ(timesOf(store.imagesMatching(false, matches)),
              (std::vector<std::uint64_t>{18 * ms, 0, 18 * ms}));

    // The frame at 38 ms with its B set and the strips inside the range, ascending.
    EXPECT_EQ(timesOf(store.imagesBetween(true, 0, 40 * ms)),
              (std::vector<std::uint64_t>{0, 10 * ms, 14 * ms, 18 * ms, 22 * ms, 26 * ms, 30 * ms,
                                          34 * ms, 38 * ms}));
    // The B image at 0 lies before the range but comes along as companion of the frame at 38 ms.
    EXPECT_EQ(timesOf(store.imagesBetween(true, 30 * ms, 40 * ms)),
              (std::vector<std::uint64_t>{0, 30 * ms, 34 * ms, 38 * ms}));
    // A reversed range yields an empty list, not an error.
    EXPECT_TRUE(store.imagesBetween(true, 40 * ms, 30 * ms).empty());

    EXPECT_EQ(store.imagesOfContext(true, ContextType::bColor).size(), 1u);
    EXPECT_EQ(store.imagesOfContext(true, ContextType::spectrum).size(), 10u);
}

TEST(FrameIndexTest, RunsOnLoadedImagesAndStaysUnchangedOnAFailedLookup) {
    const auto map =
        InfoMap::make({{1, stream(DataType::bPreScan)}, {2, stream(DataType::colorPreScan)}});
    const auto loaded = [&](std::uint32_t key, std::uint32_t id, std::uint64_t time) {
        // The loader supplies no data, so grouping has to work from the tag, id and map.
        return LoadedImage(0, taggedLike(key, time), id, map,
                           [](const ImageInfo&, std::uint32_t, std::uint64_t) { return nullptr; });
    };
    FrameIndex<LoadedImage> index;
    EXPECT_FALSE(index.add(loaded(1, 1, 10)));
    // The failed add falls between B and colour on purpose. The pending B must survive it, so that
    // colour at 30 still completes the set begun at 10.
    EXPECT_THROW(index.add(loaded(9, 2, 20)), std::out_of_range);
    const auto result = index.add(loaded(2, 3, 30));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->frame, Frame(10, 30));
    EXPECT_EQ(index.frames(), (std::vector<Frame>{{10, 30}}));
}

} // namespace
} // namespace qov::cine
