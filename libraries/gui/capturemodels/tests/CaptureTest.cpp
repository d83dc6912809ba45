/*
 * Tests the capture model against a fake cine and a fake driver: when a capture is refused, what
 * it asks of the cine, and what it hands on. A test shows a layout and feeds images, triggers a
 * capture, then plays the cine's part by delivering frames. The outcome arrives through the event
 * loop, so it is awaited before it is checked. The shared lists events, captured and frames.calls
 * give the order of signals, the finished captures and the requests made. Flips, freezing and the
 * end of the model's life are covered as well.
 */
#include "CaptureFixture.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"

#include <gtest/gtest.h>

namespace qov::model {
namespace {

using namespace capturetest;

// Each attempt lacks something different, and the order of the expected events is the order of the
// calls. The cine must not be asked at all.
TEST_F(CaptureModelTest, CapturesNeedImagesAndTheImageAreaOnScreen) {
    test::LogRecords warnings(log::Level::warn);
    pin();
    capture->captureImage(); // nothing shown at all
    capture->captureCine();
    feed();
    capture->captureImage(); // images, but no rectangle or view port yet
    show();
    capture->newImage(ImageWrapper(images(3, {})));
    capture->captureImage(); // an empty image set
    collection->parameter("b/color width")->setValue(Quantity(0.0));
    capture->newParameters(CollectionWrapper{collection});
    // Replaces the empty image set from above, so the zero width is the one thing left that can
    // refuse the capture.
    feed();
    capture->captureImage(); // a zero-width image area
    capture->captureCine();
    EXPECT_EQ(events,
              (std::vector<std::string>{noImage, noMovie, noImage, noImage, noImage, noMovie}));
    EXPECT_TRUE(frames.calls.empty());
    EXPECT_TRUE(contains(warnings.texts(), "Attempt to capture image when there are zero images "
                                           "for cine {"));
    EXPECT_TRUE(contains(warnings.texts(), "Attempt to capture movie when there are zero images"));
}

TEST_F(CaptureModelTest, AnImageCaptureWithoutPinnedLabelsFailsInternally) {
    test::LogRecords fatal(log::Level::fatal);
    // Everything else a capture needs is on screen, so the missing pinned labels are the sole
    // reason for the failure. It is noticed before the cine is asked and before a capture is
    // announced.
    show();
    feed();
    capture->captureImage();
    pin();
    pinned.reset(); // a model that is gone counts as none
    capture->captureImage();
    EXPECT_EQ(events, (std::vector<std::string>{internal, internal}));
    EXPECT_TRUE(frames.calls.empty());
    ASSERT_EQ(fatal.texts().size(), 2u);
    EXPECT_TRUE(contains(fatal.texts(), "Failed to store image(s) in cine ID {"));
    EXPECT_TRUE(contains(fatal.texts(), ": Pinned model is null"));
}

// The layout, labels and device values are fixed when the capture is triggered, and the images
// come later from the cine. The test therefore changes things both before and after the trigger
// and looks at which of them reach the record.
TEST_F(CaptureModelTest, AnImageCaptureAsksExactlyTheImagesOnScreen) {
    settings.controlsOnLeft.set(false);
    pin();
    show(4);
    feed();
    capture->setPixelsPerMM(5.5);
    // The label and the pictogram made here must vanish with the exam start below, while the label
    // made after it is kept.
    capture->labels()->newLabel("liver");
    capture->pictograms()->newPictogram("dog", 0);
    capture->examStartedOrResumed(nullptr, ProbeRef("L7", "S1", boost::none));
    capture->labels()->newLabel("kidney");
    feed();
    capture->captureImage();
    // Until the cine answers, the trigger is the one event; newCapture and imageCaptured follow
    // the delivery.
    ASSERT_EQ(events, std::vector<std::string>{"captureTriggered"});
    ASSERT_EQ(frames.calls.back(), "framesAt");
    // B/colour's three images, then the spectrum's window 2 ms … 6 ms.
    const std::vector<ImageMatch> asked{{3, 10 * ms}, {3, 11 * ms}, {3, 12 * ms}, {7, 2 * ms},
                                        {7, 3 * ms},  {7, 4 * ms},  {7, 5 * ms},  {7, 6 * ms}};
    EXPECT_EQ(frames.matches, asked);

    // What the user changes meanwhile does not reach this capture.
    capture->labels()->newLabel("spleen");
    capture->setPixelsPerMM(9.0);
    // Eight images answer the eight matches asked for; with fewer, the capture would end without
    // images.
    const ImagesPtr delivered = images(3, range(10, 8));
    frames.deliver(delivered);
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"captureTriggered", "newCapture", "imageCaptured"}));
    const Captured& c = captured[0];
    EXPECT_TRUE(c.type == CaptureType::image);
    // This compares pointers: the delivered set itself is handed on, not a copy of it.
    EXPECT_EQ(c.images, delivered);
    EXPECT_EQ(c.probe, ProbeRef("L7", "S1", boost::none));
    EXPECT_FALSE(c.cine.id.isNull());
    EXPECT_EQ(c.record.device.pixelsPerMM, 5.5);
    EXPECT_FALSE(c.record.controlsOnLeft);
    ASSERT_EQ(c.record.labels.size(), 1u) << "an exam start clears the labels";
    EXPECT_EQ(c.record.labels[0].text, "kidney");
    EXPECT_TRUE(c.record.pictograms.empty());
    ASSERT_EQ(c.record.contexts.size(), 2u);
    EXPECT_EQ(c.record.contexts[0].images.size(), 3u);
    EXPECT_EQ(c.record.contexts[0].cine, c.cine);
    ASSERT_TRUE(c.record.contexts[0].view);
    EXPECT_EQ(c.record.contexts[0].view->viewPort, (ViewPort{1000.0, 40000.0, 0.0}));
    EXPECT_EQ(c.record.contexts[1].images.size(), 5u);
    ASSERT_TRUE(c.record.contexts[1].angle);
    EXPECT_EQ(*c.record.contexts[1].angle, 60.0);
    EXPECT_EQ(c.visible.size(), 2u);
    EXPECT_TRUE(std::find(frames.calls.begin(), frames.calls.end(), "clear") != frames.calls.end());
    EXPECT_TRUE(driver->requests().empty()) << "raw data is off";
    EXPECT_FALSE(capture->downloading());

    // The exam start removed the earlier pictogram, so a new one is needed for the empty count
    // below to prove anything. Labels are still there from above.
    capture->pictograms()->newPictogram("dog", 0);
    emit capture->clearTools();
    EXPECT_EQ(capture->labels()->rowCount(), 0);
    EXPECT_EQ(capture->pictograms()->rowCount(), 0);
}

TEST_F(CaptureModelTest, AZeroWidthSpectrumIsNeitherAskedNorRecorded) {
    pin();
    show(0);
    feed();
    capture->captureImage();
    // The three B/colour images are the whole request; the spectrum adds no matches.
    EXPECT_EQ(frames.matches.size(), 3u);
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(captured[0].record.contexts.size(), 1u);
    ASSERT_EQ(captured[0].visible.size(), 1u);
    EXPECT_EQ(captured[0].visible.count(ContextType::bColor), 1u);
}

// A still needs each image that was on screen. Here 10 to 13 ms were shown, but the live answer
// lacks the last and the frozen copy, which holds 11 to 13 ms, lacks the first. Both must end as a
// missing image with a warning, not as an internal error.
TEST_F(CaptureModelTest, AStillWhoseImagesTheCineLetGoSaysNoImages) {
    test::LogRecords warnings(log::Level::warn);
    test::LogRecords fatal(log::Level::fatal);
    pin();
    show(0);
    capture->newImage(ImageWrapper(images(3, range(10, 4))));
    // Live: the cine was cleared (a recording's or an exam's start) since the screen showed them.
    capture->captureImage();
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return events.size() == 2; }));
    // Frozen: what the cine holds at the answer lacks one of them.
    frames.frozen = true;
    capture->captureImage();
    frames.deliverCopy(storeOf(3, range(11, 3)));
    ASSERT_TRUE(test::processUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"captureTriggered", noImage, "captureTriggered", noImage}));
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(fatal.texts().empty()) << "no internal error happened";
    EXPECT_TRUE(contains(warnings.texts(), "Could only fetch 3 of 4 images"));
}

// A first tap starts the recording and a second one ends it, but the result comes only with the
// cine's delivery. The state therefore changes at the second tap, and the capture is announced and
// handed over afterwards.
TEST_F(CaptureModelTest, AProspectiveCineRecordsUntilItIsEndedOrDelivered) {
    show();
    capture->setCineContinuous(true);
    std::vector<bool> inProgress;
    std::vector<int> remaining;
    QObject::connect(capture.get(), &Capture::captureInProgressChanged,
                     [&](bool on) { inProgress.push_back(on); });
    QObject::connect(capture.get(), &Capture::remainingCaptureTimeChanged,
                     [&](int seconds) { remaining.push_back(seconds); });
    capture->captureCine();
    EXPECT_EQ(events, std::vector<std::string>{"cineCleared"});
    EXPECT_EQ(frames.calls, std::vector<std::string>{"clearAndCapture"})
        << "the clear and the start are one step of the cine's";
    EXPECT_TRUE(frames.continuous);
    EXPECT_TRUE(capture->captureInProgress());
    frames.count(3);
    frames.count(2);
    // The countdown reaches the model through the event loop, so it is awaited.
    ASSERT_TRUE(test::processUntil([&] { return remaining.size() == 2; }));
    EXPECT_EQ(capture->remainingCaptureTime(), 2);

    capture->captureCine(); // ends it early
    EXPECT_EQ(frames.calls.back(), "finishProspective");
    EXPECT_FALSE(capture->captureInProgress());
    // Ending early sets the remaining time to 0 at once, without another count from the cine.
    EXPECT_EQ(remaining, (std::vector<int>{3, 2, 0}));
    const ImagesPtr held = images(3, range(10, 5));
    frames.deliver(held);
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"cineCleared", "captureTriggered", "movieCaptured",
                                                "newCapture"}));
    // The delivery must not report the end a second time, since the tap already did.
    EXPECT_EQ(inProgress, (std::vector<bool>{true, false}));
    const exam::Capture& record = captured[0].record;
    EXPECT_TRUE(captured[0].type == CaptureType::movie);
    ASSERT_TRUE(record.isCine());
    // The range spans the first to the last delivered frame, 10 to 14 ms, and has no trim because
    // the recording was not cut.
    EXPECT_EQ(
        *record.contexts[0].range,
        (exam::ImageRange{{3, std::int64_t(10 * ms)}, {3, std::int64_t(14 * ms)}, boost::none}));
    EXPECT_TRUE(record.contexts[0].measurementIds.empty());

    // A recording that ends with nothing held.
    events.clear();
    capture->setCineContinuous(false);
    capture->captureCine();
    // This time the delivery itself ends the recording, with no second tap. An empty set leads to
    // noMovie, and captureTriggered is not sent.
    frames.deliver(images(3, {}));
    ASSERT_TRUE(test::processUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"cineCleared", noMovie}));
    EXPECT_FALSE(capture->captureInProgress());
}

// The trim is read when the cine's copy arrives, not at the tap. With the earlier trim of 1 to 2
// ms, nothing of the held 10 to 14 ms would remain; the later one of 11 to 13 ms leaves three
// frames.
TEST_F(CaptureModelTest, AFrozenTapCutsTheCineHeldAtItsAnswerToTheTrimHeldThen) {
    show();
    capture->setFrozen(true);
    capture->setTrimTimes(1 * ms, 2 * ms); // an earlier freeze's
    frames.frozen = true;
    capture->captureCine();
    EXPECT_EQ(frames.calls, std::vector<std::string>{"copyFrames"});
    EXPECT_EQ(events, std::vector<std::string>{"captureTriggered"});
    // This freeze's trim lands before the cine's answer, which follows the freeze's publish.
    capture->setTrimTimes(11 * ms, 13 * ms);
    frames.deliverCopy(storeOf(3, range(10, 5)));
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"captureTriggered", "movieCaptured", "newCapture"}));
    const exam::ImageRange& clip = *captured[0].record.contexts[0].range;
    ASSERT_TRUE(clip.trim);
    EXPECT_EQ(*clip.trim, cine::TimeRange(11 * ms, 13 * ms));
    EXPECT_EQ(clip.first.time, static_cast<std::int64_t>(11 * ms));
    EXPECT_EQ(clip.last.time, static_cast<std::int64_t>(13 * ms));
    EXPECT_EQ(captured[0].images->size(), 3u);
    EXPECT_FALSE(capture->captureInProgress());
    EXPECT_EQ(frames.calls, std::vector<std::string>{"copyFrames"}) << "nothing cleared";

    // A frame of a spectrum strip keeps the B image shown beside it, taken before the trim.
    const auto map = InfoMap::make({{1, cine::test::stream(DataType::bPreScan)},
                                    {5, cine::test::spectrum(sequence::DuplexMode::mono)}});
    auto duplex = std::make_shared<cine::FrameStore>();
    const auto add = [&](const cine::test::ImagePtr& image) { duplex->add(image, image); };
    // The B image lies at 0 ms, the ten spectrum frames at 10, 14 and so on up to 46 ms. A trim of
    // 18 to 38 ms keeps the frames from 18 to 38 ms, and the B image must be put in front of them
    // although it is older than the trim.
    add(cine::test::image(map, 1, 100, 0));
    for (std::uint32_t i = 0; i < 10; ++i) {
        add(cine::test::image(map, 5, i, 10 * ms + 4 * ms * i));
    }
    capture->captureCine();
    capture->setTrimTimes(18 * ms, 38 * ms);
    frames.deliverCopy(duplex);
    ASSERT_TRUE(test::processUntil([&] { return captured.size() == 2; }));
    const ImagesPtr& strip = captured[1].images;
    ASSERT_FALSE(strip->empty());
    EXPECT_EQ(strip->front().hardwareId(), 100u) << "the strip's B image is lost";
    EXPECT_EQ(strip->back().time(), 38 * ms);
}

// Toggling swaps 0 with 1 and 2 with 3, which the parameters call none, horizontal, vertical and
// both. A number outside the four is stored as -1 and does not reach the parameters.
TEST_F(CaptureModelTest, FlipsToggleInPairsAndReachTheParameters) {
    show();
    std::vector<int> emitted;
    QObject::connect(capture.get(), &Capture::flipChanged,
                     [&](int flip) { emitted.push_back(flip); });
    // Looks the parameter up anew on each call, so it gives the value at that moment.
    const auto written = [&] { return collection->find("b/color flip")->asString(); };
    EXPECT_EQ(written(), "none");
    capture->toggleFlip();
    EXPECT_EQ(written(), "horizontal");
    capture->toggleFlip();
    capture->setFlip(2);
    capture->setFlip(2); // unchanged: nothing
    capture->toggleFlip();
    capture->toggleFlip();
    EXPECT_EQ(written(), "vertical");
    capture->setFlip(7);
    EXPECT_EQ(capture->flip(), -1);
    EXPECT_EQ(written(), "vertical") << "the parameters know only the four flips";
    capture->setFlip(-5);  // the same stored value: nothing
    capture->toggleFlip(); // a value outside the four stays
    // The signal carries the stored value, never the number given.
    EXPECT_EQ(emitted, (std::vector<int>{1, 0, 2, 3, 2, -1, -1}));

    // A preset's flip reaches the capture.
    parameter::Definitions preset;
    preset.params["b/color flip"] = "both";
    // The other direction: a change in the collection updates the model and is signalled, without
    // a call to setFlip.
    collection->load(preset, {}, true);
    EXPECT_EQ(capture->flip(), 3);
    EXPECT_EQ(emitted.back(), 3);
}

// The images on screen and the cine's identity belong to one live period. After unfreezing, a
// capture needs newly fed images, and its record refers to a different cine.
TEST_F(CaptureModelTest, UnfreezingRenewsTheCineAndDropsTheImagesShown) {
    pin();
    show();
    feed();
    capture->captureImage();
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return captured.size() == 1; }));
    capture->setFrozen(true);
    capture->setFrozen(false);
    // No image has been fed since unfreezing, so this capture must be refused.
    capture->captureImage();
    EXPECT_EQ(events.back(), noImage) << "unfreezing clears the images shown";
    feed();
    capture->captureImage();
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return captured.size() == 2; }));
    EXPECT_NE(captured[0].cine, captured[1].cine);
}

// The same call is made twice, first with the setting off and then on, so the setting alone
// decides whether the measured image is captured. The record must name the measurement that was on
// screen.
TEST_F(CaptureModelTest, UnfreezingCapturesTheMeasuredImageWhenAsked) {
    pin();
    show();
    feed();
    auto input = std::make_shared<measure::InputQ>();
    input->id = QUuid::createUuid();
    capture->setMeasurements(ContextType::bColor, {{input, nullptr}}, {});
    capture->onUnfrozenByUser();
    EXPECT_TRUE(frames.calls.empty()) << "automatic capture is off";
    settings.autoCapture.set(true);
    capture->onUnfrozenByUser();
    EXPECT_EQ(frames.calls, std::vector<std::string>{"framesAt"});
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(captured[0].record.contexts[0].measurementIds, std::vector<QUuid>{input->id});
}

// The cine still holds its callback when the model is destroyed, so the late delivery must find
// out that its receiver is gone. No event may follow captureTriggered.
TEST_F(CaptureModelTest, ADeliveryAfterTheModelIsGoneIsDropped) {
    pin();
    show();
    feed();
    capture->captureImage();
    labelsTester.reset();
    pictogramsTester.reset();
    capture.reset();
    frames.deliver(images(3, range(10, 3)));
    test::drainEvents();
    EXPECT_EQ(events, std::vector<std::string>{"captureTriggered"});
}

} // namespace
} // namespace qov::model

namespace qov::model {
namespace {

using namespace capturetest;

// newParameters must keep the exception to itself: one log entry carries both the prefix and the
// reason. The model is given a readable collection first, so there is one to go on with after the
// failure.
TEST_F(CaptureModelTest, ACollectionWithAFlipItCannotReadIsLoggedAndNeverThrown) {
    show();
    auto odd =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    odd->parameter("b/color flip")->setValue(std::string("sideways"));
    const test::LogRecords errors(log::Level::error);
    EXPECT_NO_THROW(capture->newParameters(CollectionWrapper{odd}));
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_TRUE(contains(errors.texts(), "capture: ")) << errors.texts()[0];
    EXPECT_TRUE(contains(errors.texts(), "Unrecognized Flip: 'sideways'")) << errors.texts()[0];
    // The flip still reaches the collection the capture followed before.
    capture->toggleFlip();
    EXPECT_EQ(collection->find("b/color flip")->asString(), "horizontal");
}

} // namespace
} // namespace qov::model
