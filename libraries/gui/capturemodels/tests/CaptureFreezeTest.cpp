// A capture tapped as the cine freezes: the cine freezes before the capture model hears of it,
// and the trim of that freeze arrives later still.

#include "CaptureFixture.h"

#include "core/cine/Cine.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/capturemodels/CineSlider.h"
#include "gui/scanning/CineFreeze.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace qov::model {
namespace {

using namespace capturetest;
using cine::test::sec;

TEST_F(CaptureModelTest, AFrozenCineIsClippedOnceThisFreezesTrimArrives) {
    struct Case {
        const char* name;
        std::function<void()> before; ///< what the model heard before the tap
        bool waits;                   ///< the tap waits for the cine's answer
    };
    const std::vector<Case> cases{
        {"the model not told", [] {}, true},
        {"told, with an earlier freeze's trim",
         [this] {
             capture->setFrozen(true);
             capture->setTrimTimes(1 * ms, 2 * ms);
             capture->setFrozen(false);
             capture->setFrozen(true);
         },
         true},
        {"told, with this freeze's trim",
         [this] {
             capture->setFrozen(true);
             capture->setTrimTimes(11 * ms, 13 * ms);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames = FakeFrames();
        build(frames);
        events.clear();
        captured.clear();
        show();
        frames.frozen = true;
        c.before();
        capture->captureCine();
        EXPECT_EQ(events, std::vector<std::string>{"captureTriggered"});
        EXPECT_FALSE(capture->captureInProgress());
        if (c.waits) {
            // One request behind what the cine published; then the notice and the trim land.
            EXPECT_EQ(frames.calls, std::vector<std::string>{"framesAt"});
            EXPECT_TRUE(frames.matches.empty());
            capture->setFrozen(true);
            capture->setTrimTimes(11 * ms, 13 * ms);
            frames.deliver(images(3, {}));
            ASSERT_TRUE(test::processUntil([&] { return frames.calls.size() == 2; }));
        }
        EXPECT_EQ(frames.calls.back(), "framesInRange 11000000 13000000");
        frames.deliver(images(3, range(11, 3)));
        ASSERT_TRUE(test::processUntil([&] { return captured.size() == 1; }));
        const exam::ImageRange& clip = *captured[0].record.contexts[0].range;
        ASSERT_TRUE(clip.trim);
        EXPECT_EQ(*clip.trim, cine::TimeRange(11 * ms, 13 * ms));
        EXPECT_EQ(clip.first.time, static_cast<std::int64_t>(11 * ms));
        EXPECT_EQ(std::count(frames.calls.begin(), frames.calls.end(), "clear"), 0);
    }
}

/// The application's own chain over a real cine: its gate freezes it, the slider trims what it
/// publishes, and the capture model hears of the freeze through the queue, as from the image hub.
class CaptureOverCine : public CaptureModelTest {
protected:
    CaptureOverCine() {
        build(handle.frames());
        QObject::connect(&slider, &CineSlider::trimTimesChanged, capture.get(),
                         &Capture::setTrimTimes);
        frozenNotice = cine.connectFrozen(WeakFunctionPost(
            queue, capture.get(), [](Capture* self, bool frozen) { self->setFrozen(frozen); }));
        liveImages = cine.connectImages(
            ContextType::bColor,
            WeakFunctionPost(queue, capture.get(), [this](Capture* self, const ImagesPtr& set) {
                ++shown;
                self->newImage(ImageWrapper(set));
            }));
        pin();
        show();
    }
    ~CaptureOverCine() override { capture.reset(); }

    /// Live B frames a second apart from `from` s, shown to the model.
    void feedSeconds(std::uint32_t from, std::uint32_t count) {
        const int before = shown;
        for (std::uint32_t k = from; k < from + count; ++k) {
            const auto image = cine::test::image(map, 1, k, k * sec, 10);
            cine.addImage(image, image);
        }
        ASSERT_TRUE(test::processUntil([&] { return shown == before + static_cast<int>(count); }));
    }

    std::vector<std::int64_t> held() {
        std::promise<std::vector<std::int64_t>> times;
        handle.fetchUnprocessed([&times](const cine::ImageSet& set) {
            std::vector<std::int64_t> found;
            for (const Image& image : *set) {
                found.push_back(static_cast<std::int64_t>(image.time()));
            }
            times.set_value(found);
        });
        return times.get_future().get();
    }

    /// The clip a movie capture files now, after whatever it waits for.
    exam::ImageRange clip() {
        const std::size_t before = captured.size();
        capture->captureCine();
        EXPECT_TRUE(test::processUntil([&] { return captured.size() == before + 1; }));
        return captured.size() > before ? *captured.back().record.contexts[0].range
                                        : exam::ImageRange();
    }

    const std::shared_ptr<const InfoMap> map =
        InfoMap::make({{1, cine::test::stream(DataType::bPreScan)}});
    Cine cine{20, 20};
    CineCapture handle{cine};
    CineFreeze gate{cine};
    CineSlider slider{queue, cine, settings.clipSeconds};
    boost::signals2::scoped_connection frozenNotice;
    boost::signals2::scoped_connection liveImages;
    int shown = 0;
};

TEST_F(CaptureOverCine, TapsRightAfterAnyFreezeFileThisFreezesClipAndKeepTheCine) {
    const std::vector<std::pair<const char*, std::function<void(CineFreeze&)>>> freezes{
        {"the user's freeze", [](CineFreeze& gate) { gate.onImagingHeld(true); }},
        {"a loss", [](CineFreeze& gate) { gate.onLinkLost(); }},
        {"a stop of the scanner's own",
         [](CineFreeze& gate) {
             FreezeInfo stop;
             stop.type = driver::FreezeType::button;
             stop.running = false;
             std::thread([&] { gate.onScannerReport(stop); }).join();
         }},
    };
    std::uint32_t from = 100;
    for (const auto& [name, freeze] : freezes) {
        SCOPED_TRACE(name);
        // Six seconds of frames against a clip of two: the whole cine and the clip differ.
        ASSERT_NO_FATAL_FAILURE(feedSeconds(from, 6));
        const std::size_t before = captured.size();
        freeze(gate);
        capture->captureCine();
        capture->captureImage();
        ASSERT_TRUE(test::processUntil([&] { return captured.size() == before + 2; }));
        EXPECT_EQ(std::count(events.begin(), events.end(), internal), 0);
        EXPECT_EQ(std::count(events.begin(), events.end(), "cineCleared"), 0);
        // The still needs no wait, so it may be filed first.
        const bool movieFirst = captured[before].type == CaptureType::movie;
        const Captured& movie = captured[movieFirst ? before : before + 1];
        const Captured& still = captured[movieFirst ? before + 1 : before];
        ASSERT_EQ(movie.type, CaptureType::movie);
        const exam::ImageRange tapped = *movie.record.contexts[0].range;
        EXPECT_EQ(movie.images->size(), 3u);
        EXPECT_EQ(tapped.first.time, static_cast<std::int64_t>((from + 3) * sec));
        ASSERT_EQ(still.type, CaptureType::image);
        EXPECT_EQ(still.images->front().time(), (from + 5) * sec)
            << "the still is not the image on screen";

        EXPECT_EQ(clip(), tapped) << "a tap once the freeze settled files another clip";
        EXPECT_EQ(held().size(), 6u) << "the frozen cine was emptied";

        // Unfrozen by the scanner's run, with the clip moved at this freeze.
        slider.moveLeftTick(0);
        gate.onImagingHeld(false);
        gate.onSequenceStarted();
        from += 10;
    }
}

} // namespace
} // namespace qov::model
