/*
 * Checks how a CineSlider turns a list of frames and a length setting into two ticks, and what it
 * then asks of the cine. New frames put the right tick on the last frame, and the left tick
 * follows at the set length until it is moved by hand. Moving a tick publishes trim times and may
 * scroll the cine. Frames and playback states are sent from another thread, so their effect shows
 * after events have been processed.
 */
#include "gui/capturemodels/CineSlider.h"

#include "core/testsupport/EventLoop.h"

#include <boost/signals2/signal.hpp>

#include <gtest/gtest.h>

#include <thread>

namespace qov::model {
namespace {

/// A cine that delivers from a thread of its own and records what the slider asks of it.
class FakeCine : public IScrollableReplayFrames {
public:
    boost::signals2::connection connectFrames(const FramesSlot& slot) const override {
        return framesSignal.connect(slot);
    }
    void scroll(std::uint64_t time) override { scrolls.push_back(time); }
    void playback(bool play, const boost::optional<std::uint64_t>& start,
                  const boost::optional<std::uint64_t>& end) override {
        playbacks.push_back(cine::Playback{play, start, end});
    }
    // The slider tests do not use this signal or the three after it, so an empty connection is
    // enough.
    boost::signals2::connection connectFrame(const FrameSlot&) const override { return {}; }
    boost::signals2::connection connectHasSpectrum(const BoolSlot&) const override { return {}; }
    boost::signals2::connection connectReplayImages(ContextType, const ImagesSlot&) const override {
        return {};
    }
    boost::signals2::connection connectInfo(const boost::optional<ContextType>&,
                                            const InfoSlot&) const override {
        return {};
    }
    boost::signals2::connection connectPlayback(const PlaybackSlot& slot) const override {
        return playbackSignal.connect(slot);
    }

    /// `count` frames of one second each from 0, delivered showing `index`.
    void deliver(int count, int index) {
        auto frames = std::make_shared<std::vector<cine::Frame>>();
        for (int k = 0; k < count; ++k) {
            // Ends are inclusive: frame 0 runs from 0 to 999999999 ns and frame 1 starts 1 ns
            // later.
            frames->emplace_back(k * second, (k + 1) * second - 1);
        }
        cine::FrameList list = frames;
        std::thread([&] { framesSignal(index, list); }).join();
    }

    static constexpr std::uint64_t second = 1000000000ULL;
    mutable boost::signals2::signal<void(int, const cine::FrameList&)> framesSignal;
    mutable boost::signals2::signal<void(const cine::Playback&)> playbackSignal;
    std::vector<std::uint64_t> scrolls;
    std::vector<cine::Playback> playbacks;
};

// Supplies the length in seconds that the left tick keeps from the right one. The default of 4 is
// what the expected ticks below are worked out from.
class Settings : public QObject {
    Q_OBJECT
public:
    PropertyQt<int> length{this, &Settings::lengthChanged, 4};
signals:
    void lengthChanged(int length);
};

class CineSliderTest : public ::testing::Test {
protected:
    // The slider calls playback() when it handles new frames, so one more call shows that the list
    // has been processed. The count is compared with its earlier value because calls pile up over
    // a test.
    void deliver(int count, int index) {
        const std::size_t before = cine.playbacks.size();
        cine.deliver(count, index);
        ASSERT_TRUE(test::processUntil([&] { return cine.playbacks.size() > before; }));
    }

    QObject target;
    std::shared_ptr<const FunctionQueue> queue{FunctionQueue::create(&target)};
    FakeCine cine;
    Settings settings;
    // Holds on to the queue, cine and length declared above, which is why it comes after them.
    CineSlider slider{queue, cine, settings.length};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> trims;
    QMetaObject::Connection recording = QObject::connect(
        &slider, &CineSlider::trimTimesChanged,
        [this](std::uint64_t start, std::uint64_t end) { trims.emplace_back(start, end); });
};

TEST_F(CineSliderTest, NewFramesStopPlaybackAndPutTheRightTickLast) {
    // Started first so that the delivery has playback to stop.
    slider.togglePlaying();
    ASSERT_TRUE(slider.isPlaying());
    deliver(10, 3);
    EXPECT_FALSE(slider.isPlaying());
    EXPECT_FALSE(cine.playbacks.back().playing);
    EXPECT_EQ(slider.frameCount(), 10);
    EXPECT_EQ(slider.rightTick(), 9);
    // One scroll, to the start of frame 3, which is the index that came with the list.
    EXPECT_EQ(cine.scrolls, std::vector<std::uint64_t>{3 * FakeCine::second});
    // The last 4 s end 1 ns before frame 6 starts: frame 5 ends nearest.
    EXPECT_EQ(slider.leftTick(), 5);
    ASSERT_EQ(trims.size(), 1u);
    // Trim times run from the start of the left frame to the inclusive end of the right one.
    EXPECT_EQ(trims[0], std::make_pair(5 * FakeCine::second, 10 * FakeCine::second - 1));
    EXPECT_EQ(slider.trimTimeSecs(), -1.0);
}

// The 20 s asked for do not fit into 10 s, so the left tick stops at frame 0. With a single frame
// both ticks share it.
TEST_F(CineSliderTest, ALongerProspectiveLengthThanTheCinePutsTheLeftTickFirst) {
    settings.length.set(20);
    deliver(10, 0);
    EXPECT_EQ(slider.leftTick(), 0);
    deliver(1, 0);
    EXPECT_EQ(slider.leftTick(), 0);
    EXPECT_EQ(slider.rightTick(), 0);
}

TEST_F(CineSliderTest, ATetheredLeftTickStopsAtTheFirstFrameOfACineStartingAtZero) {
    // The clock starts at 0: the prospective 4 s reach before frame 0 for the first ticks.
    deliver(10, 9);
    // With the right tick at 1 the range ends 1 ns before 2 s, and 4 s earlier would be below 0.
    // Times are unsigned, so a plain subtraction would wrap to a huge value instead of stopping at
    // frame 0.
    for (int right : {1, 2, 3}) {
        slider.moveRightTick(right);
        EXPECT_EQ(slider.leftTick(), 0) << right;
        EXPECT_EQ(slider.rightTick(), right);
        EXPECT_EQ(trims.back(),
                  std::make_pair(std::uint64_t{0}, (right + 1) * FakeCine::second - 1));
    }
    slider.moveRightTick(6);
    // Frame 6 ends 1 ns before 7 s. Going back 4 s gives 1 ns before 3 s, the end of frame 2.
    EXPECT_EQ(slider.leftTick(), 2);
}

TEST_F(CineSliderTest, TickMovesKeepTheMinimumAndUntetherTheLeftTick) {
    deliver(10, 9);
    slider.setMinimumTrimCount(2);

    // A negative index is held at 0. Moving the left tick by hand also releases it from the right
    // one.
    slider.moveLeftTick(-3);
    EXPECT_EQ(slider.leftTick(), 0);
    EXPECT_FALSE(slider.isTethered());
    EXPECT_FALSE(slider.isRightTickActive());

    slider.moveRightTick(5);
    EXPECT_EQ(slider.leftTick(), 0) << "untethered";
    EXPECT_EQ(slider.rightTick(), 5);
    EXPECT_TRUE(slider.isRightTickActive());
    EXPECT_EQ(cine.scrolls.back(), 5 * FakeCine::second);

    // With the right tick at 5 and a minimum of 2, the left tick can go no further than 5 - 2 = 3.
    slider.moveLeftTick(9);
    EXPECT_EQ(slider.leftTick(), 3);

    // Beyond the last frame: trims (0, 0) and no scroll.
    slider.setMinimumTrimCount(20);
    const std::size_t scrolls = cine.scrolls.size();
    // The left tick is at 3, so a minimum of 20 pushes the right tick to 3 + 20 = 23, although the
    // cine ends at frame 9.
    slider.moveRightTick(4);
    EXPECT_EQ(slider.rightTick(), 23);
    EXPECT_EQ(cine.scrolls.size(), scrolls);
    EXPECT_EQ(trims.back(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));

    const std::size_t emitted = trims.size();
    slider.moveRightTick(4);
    EXPECT_EQ(trims.size(), emitted) << "an unchanged pair is not published again";

    // A new length ties the ticks together again and puts the right one back on frame 9. Two
    // seconds before its end is the end of frame 7.
    settings.length.set(2);
    EXPECT_TRUE(slider.isTethered());
    EXPECT_EQ(slider.rightTick(), 9);
    EXPECT_EQ(slider.leftTick(), 7);
}

TEST_F(CineSliderTest, PlaybackRunsBetweenTheTicksAndFollowsTheCine) {
    deliver(10, 9);
    slider.togglePlaying();
    // Playback ends at the start of the right frame, 9 s, whereas the trim times reach to that
    // frame's end.
    EXPECT_TRUE(cine.playbacks.back() ==
                (cine::Playback{true, 5 * FakeCine::second, 9 * FakeCine::second}));
    // When the cine reports that it has stopped, the slider follows and makes exactly one playback
    // call of its own. More than one could mean that the two keep answering each other.
    const std::size_t calls = cine.playbacks.size();
    std::thread([&] {
        cine.playbackSignal(cine::Playback{false, boost::none, boost::none});
    }).join();
    ASSERT_TRUE(test::processUntil([&] { return !slider.isPlaying(); }));
    EXPECT_EQ(cine.playbacks.size(), calls + 1);
}

} // namespace
} // namespace qov::model

#include "CineSliderTest.moc"
