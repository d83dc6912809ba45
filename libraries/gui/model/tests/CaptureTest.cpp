/*
 * Drives the capture model through its public calls and checks what it asks of the cine, which
 * signals it emits and what it logs. A test usually sets the parameters, feeds images, starts a
 * capture, and then has the fake cine answer from another thread. The result reaches the signal
 * handlers only once the test thread runs its events, so checks on it wait with processUntil.
 * Handlers connected in the fixture append to shared vectors, whose order and contents the tests
 * compare exactly. A derived fixture adds the raw data download that follows a capture, with the
 * fake driver answering, holding or failing its two commands.
 */
#include "gui/model/Capture.h"

#include "FakeDriver.h"
#include "core/cine/CineCapture.h"
#include "core/facade/Core.h"
#include "core/image/Image.h"
#include "core/parameter/Collection.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/measure/PinnedLabels.h"
#include "gui/model/GlobalLabels.h"
#include "gui/workflow/PlacedPictograms.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace qov::model {
namespace {

// Image times count in nanoseconds: the spectrum start time of 2 ms is expected back as 2 * ms =
// 2000000.
constexpr std::uint64_t ms = 1000000;

// Only the stream and the times matter to these tests, so both pointers stay null. No times give
// an empty set, not a null pointer, which is how a delivery with nothing in it is made.
ImagesPtr images(std::uint32_t stream, const std::vector<std::uint64_t>& times) {
    std::vector<Image> set;
    for (std::uint64_t time : times) {
        set.emplace_back(nullptr, 1u, stream, time, nullptr);
    }
    return std::make_shared<const std::vector<Image>>(std::move(set));
}

// Times one millisecond apart, with `first` in milliseconds: range(10, 3) gives 10000000, 11000000
// and 12000000. A count of 0 gives no times.
std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> times;
    for (std::uint64_t k = 0; k < count; ++k) {
        times.push_back((first + k) * ms);
    }
    return times;
}

// Matches a part of a text, so tests need not know the cine IDs that log messages contain. No
// texts at all give false.
bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

/// The cine's capture operations: requests are recorded, and answered from a thread of the
/// fake's own when the test says so.
class FakeFrames : public ICaptureFrames {
public:
    void setRetrospectiveSeconds(int seconds) override {
        calls.push_back("retrospective " + std::to_string(seconds));
    }
    void setProspectiveSeconds(int seconds) override {
        calls.push_back("prospective " + std::to_string(seconds));
    }
    void clear() override { calls.emplace_back("clear"); }
    // Both callbacks are kept until a later request replaces them, so a test decides when
    // countdowns and images arrive, even after the recording was told to finish.
    void captureProspectiveCine(bool continuous_, const ImagesCallback& done_,
                                const CountdownCallback& countdown_) override {
        calls.emplace_back("captureProspective");
        continuous = continuous_;
        done = done_;
        countdown = countdown_;
    }
    void finishProspectiveCine() override { calls.emplace_back("finishProspective"); }
    void fetchUnprocessed(const ImagesCallback&) override { calls.emplace_back("unused"); }
    void fetchUnprocessed(const ImagesCallback& done_, std::uint64_t start,
                          std::uint64_t end) override {
        calls.push_back("framesInRange " + std::to_string(start) + " " + std::to_string(end));
        done = done_;
    }
    // The matches are stored whole as well as the call, since the tests compare the exact streams
    // and times asked for.
    void fetchUnprocessed(const std::vector<ImageMatch>& matches_,
                          const ImagesCallback& done_) override {
        calls.emplace_back("framesAt");
        matches = matches_;
        done = done_;
    }
    void fetchProcessed(const ImagesCallback&) override { calls.emplace_back("unused"); }

    // The join means the callback has returned before the test goes on, though work it posted to
    // the test thread may still be waiting. The assertion leaves only this function on failure,
    // not the calling test. The callback is kept, so the same request could be answered again.
    void deliver(const ImagesPtr& set) {
        ASSERT_TRUE(done);
        std::thread([d = done, set] { d(set); }).join();
    }
    // Runs the countdown on another thread too, so the model has to bring the seconds over to the
    // test thread before it reports them.
    void count(int seconds) {
        ASSERT_TRUE(countdown);
        std::thread([c = countdown, seconds] { c(seconds); }).join();
    }

    std::vector<std::string> calls;
    std::vector<ImageMatch> matches;
    bool continuous = false;
    // Shared by the three recorded kinds of request: the latest one overwrites it, and an earlier
    // request left unanswered can then no longer be delivered.
    ImagesCallback done;
    CountdownCallback countdown;
};

// Holds the properties that the model and the pinned labels are given, so a test can change a
// setting while the model lives. Having Q_OBJECT in a .cpp file is why the .moc file is included
// at the end.
class Settings : public QObject {
    Q_OBJECT
public:
    PropertyQt<bool> controlsOnLeft{this, &Settings::controlsOnLeftChanged, true};
    PropertyQt<bool> autoCapture{this, &Settings::autoCaptureChanged, false};
    PropertyQt<bool> spectrumIsM{this, &Settings::spectrumIsMChanged, false};
signals:
    void controlsOnLeftChanged(bool value);
    void autoCaptureChanged(bool value);
    void spectrumIsMChanged(bool value);
};

// Takes its return type from Core::FrameSize, so it keeps matching if that type changes. It gives
// a value-initialized result whatever the bytes are.
std::invoke_result_t<Core::FrameSize, const unsigned char*, unsigned long>
noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

// The arguments of one newCapture signal, copied so that they can be checked after the signal has
// returned.
struct Captured {
    CaptureType type;
    exam::Capture record;
    measure::VisibleMap visible;
    exam::CineRef cine;
    ProbeRef probe;
    ImagesPtr images;
};

// The arguments of one newRawData signal. The capture ID and cine let a test tell which capture
// the bytes belong to.
struct RawData {
    QUuid captureID;
    exam::CineRef cine;
    QString fileName;
    RawDataPtr bytes;
};

// Members are destroyed in reverse order of declaration. The model testers therefore go before the
// capture whose models they watch, and the capture goes before the frames, core, settings and
// queue it was built with.
class CaptureModelTest : public ::testing::Test {
protected:
    CaptureModelTest() {
        auto owned = std::make_unique<test::FakeDriver>();
        // The core takes ownership of the driver, so this plain pointer is valid only while the
        // core lives.
        driver = owned.get();
        core = std::make_unique<Core>(driver::DriverPtr(owned.release()), &noFrameSize);
        capture = std::make_unique<Capture>(*core, queue, frames, settings.controlsOnLeft,
                                            settings.autoCapture);
        QObject::connect(capture.get(), &Capture::newCapture,
                         [this](CaptureType type, exam::Capture record, measure::VisibleMap visible,
                                exam::CineRef cine, ProbeRef probe, ImagesPtr set) {
                             // The signal is noted in the common event list as well, so its place
                             // among the other signals can be checked, not just its arguments.
                             events.emplace_back("newCapture");
                             captured.push_back({type, record, visible, cine, probe, set});
                         });
        QObject::connect(capture.get(), &Capture::notify,
                         [this](NotificationType type, QString message) {
                             // An expectation inside the handler, so a notification of another
                             // type fails whichever test caused it.
                             EXPECT_TRUE(type == NotificationType::error);
                             events.push_back("notify " + message.toStdString());
                         });
        QObject::connect(capture.get(), &Capture::newRawData,
                         [this](QUuid id, exam::CineRef cine, QString name, RawDataPtr bytes) {
                             raw.push_back({id, cine, name, bytes});
                         });
        // Makes a handler that appends a fixed name. The pointer is captured as it is, which holds
        // because the names passed are string literals.
        const auto record = [this](const char* name) {
            return [this, name] { events.emplace_back(name); };
        };
        QObject::connect(capture.get(), &Capture::captureTriggered, record("captureTriggered"));
        QObject::connect(capture.get(), &Capture::movieCaptured, record("movieCaptured"));
        QObject::connect(capture.get(), &Capture::imageCaptured, record("imageCaptured"));
        QObject::connect(capture.get(), &Capture::cineCleared, record("cineCleared"));
        QObject::connect(capture.get(), &Capture::downloadingChanged,
                         [this](bool on) { downloading.push_back(on); });
        // A violation of the model rules stops the test program at once, so each test that changes
        // labels or pictograms also checks their row signals.
        const auto mode = QAbstractItemModelTester::FailureReportingMode::Fatal;
        labelsTester = std::make_unique<QAbstractItemModelTester>(capture->labels(), mode);
        pictogramsTester = std::make_unique<QAbstractItemModelTester>(capture->pictograms(), mode);
    }

    /// B/colour 400 × 300 at the origin; a spectrum strip laid out 1 ms per column from
    /// 2 ms when `spectrumWidth` is set.
    void show(std::uint32_t spectrumWidth = 0, bool rawData = false) {
        parameter::Collection& c = *collection;
        c.parameter("top")->setValue(Quantity(1000.0, UnitType::um));
        c.parameter("bottom")->setValue(Quantity(40000.0, UnitType::um));
        c.parameter("horizontal offset")->setValue(Quantity(0.0, UnitType::um));
        c.parameter("b/color x")->setValue(Quantity(0.0));
        c.parameter("b/color y")->setValue(Quantity(0.0));
        c.parameter("b/color width")->setValue(Quantity(400.0));
        c.parameter("b/color height")->setValue(Quantity(300.0));
        c.parameter("spectrum top")->setValue(Quantity(10.0));
        c.parameter("spectrum bottom")->setValue(Quantity(20.0));
        // Together with the width this sets the time window: 4 columns of 1 ms from 2 ms end at 2
        // + 4 = 6 ms. Both ends count, so five lines fall inside.
        c.parameter("spectrum start time")->setValue(Quantity(2.0, UnitType::ms));
        c.parameter("spectrum time per line")->setValue(Quantity(1.0, UnitType::ms));
        c.parameter("spectrum x")->setValue(Quantity(0.0));
        c.parameter("spectrum y")->setValue(Quantity(300.0));
        c.parameter("spectrum width")->setValue(Quantity(double(spectrumWidth)));
        c.parameter("spectrum height")->setValue(Quantity(100.0));
        c.parameter("pw angle correct")->setValue(Quantity(60.0, UnitType::degrees));
        c.parameter("rawDataEnabled")->setValue(rawData);
        // The collection is handed over after its values are set, so the model starts from a
        // complete layout. A test that changes a value later can hand over the same collection
        // again.
        capture->newParameters(CollectionWrapper{collection});
    }

    /// Three B/colour images from 10 ms and ten spectrum lines from 0 ms.
    void feed() {
        capture->newImage(ImageWrapper(images(3, range(10, 3))));
        // The lines run from 0 to 9 ms, beyond both ends of the 2 to 6 ms window, so a capture
        // that ignored the window would ask for too many.
        capture->newSpectrum(ImageWrapper(images(7, range(0, 10))));
    }

    // The labels must exist for an image capture to succeed. They are separate from the fixture's
    // constructor so that a test can leave them out.
    void pin() {
        pinned = std::make_unique<measure::PinnedLabels>(settings.spectrumIsM);
        capture->setPinnedLabels(pinned.get());
    }

    QObject target;
    // Results that arrive on other threads are run through this queue on the thread of `target`,
    // which needs its event loop to turn.
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
    Settings settings;
    test::FakeDriver* driver = nullptr;
    std::unique_ptr<Core> core;
    FakeFrames frames;
    std::unique_ptr<measure::PinnedLabels> pinned;
    std::unique_ptr<Capture> capture;
    std::unique_ptr<QAbstractItemModelTester> labelsTester;
    std::unique_ptr<QAbstractItemModelTester> pictogramsTester;
    // The callback does nothing, as the tests read values straight from the collection.
    std::shared_ptr<parameter::Collection> collection =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    std::vector<std::string> events;
    std::vector<Captured> captured;
    std::vector<RawData> raw;
    std::vector<bool> downloading;
};

// The "notify " in front matches what the fixture's handler adds to each message, so these compare
// directly with entries in `events`.
const std::string noImage =
    "notify Cannot capture image: No images have been received from the scanner.";
const std::string noMovie =
    "notify Cannot capture movie: No images have been received from the scanner.";
const std::string internal = "notify Capture failed due to internal error.";

// Each refused capture gives one notification and no request to the cine. Labels are pinned from
// the start, so the refusals come from the images or the area and not from missing labels.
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
    // The images are fed again after this, so the zero width is the only thing left that can stop
    // the two captures below.
    collection->parameter("b/color width")->setValue(Quantity(0.0));
    capture->newParameters(CollectionWrapper{collection});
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

// Images and area are in place here, so only the labels are lacking. The failure comes before
// captureTriggered and before any request, and the user sees a general message while the reason
// goes to the fatal log.
TEST_F(CaptureModelTest, AnImageCaptureWithoutPinnedLabelsFailsInternally) {
    test::LogRecords fatal(log::Level::fatal);
    show();
    feed();
    capture->captureImage();
    pin();
    pinned.reset(); // a model that is gone counts as none
    capture->captureImage();
    EXPECT_EQ(events, (std::vector<std::string>{internal, internal}));
    EXPECT_TRUE(frames.calls.empty());
    // One record for each of the two attempts.
    ASSERT_EQ(fatal.texts().size(), 2u);
    EXPECT_TRUE(contains(fatal.texts(), "Failed to store image(s) in cine ID {"));
    EXPECT_TRUE(contains(fatal.texts(), ": Pinned model is null"));
}

TEST_F(CaptureModelTest, AnImageCaptureAsksExactlyTheImagesOnScreen) {
    // The setting starts as true, so finding false in the record proves that it was read and not
    // left at a default.
    settings.controlsOnLeft.set(false);
    pin();
    show(4);
    feed();
    capture->setPixelsPerMM(5.5);
    // This label and the pictogram below belong to the time before the exam starts. The start must
    // remove them, which leaves "kidney" as the only label in the record.
    capture->labels()->newLabel("liver");
    capture->pictograms()->newPictogram("dog", 0);
    capture->examStartedOrResumed(nullptr, ProbeRef("L7", "S1", boost::none));
    capture->labels()->newLabel("kidney");
    feed();
    capture->captureImage();
    ASSERT_EQ(events, std::vector<std::string>{"captureTriggered"});
    ASSERT_EQ(frames.calls.back(), "framesAt");
    // B/colour's three images, then the spectrum's window 2 ms … 6 ms.
    const std::vector<ImageMatch> asked{{3, 10 * ms}, {3, 11 * ms}, {3, 12 * ms}, {7, 2 * ms},
                                        {7, 3 * ms},  {7, 4 * ms},  {7, 5 * ms},  {7, 6 * ms}};
    // The order counts as well: B/colour images first, then spectrum lines, each by rising time.
    EXPECT_EQ(frames.matches, asked);

    // What the user changes meanwhile does not reach this capture.
    capture->labels()->newLabel("spleen");
    capture->setPixelsPerMM(9.0);
    // Eight images answer the eight asked for, 3 + 5. They are all of stream 3, yet the capture
    // goes through, so what counts here is the number delivered.
    const ImagesPtr delivered = images(3, range(10, 8));
    frames.deliver(delivered);
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"captureTriggered", "newCapture", "imageCaptured"}));
    const Captured& c = captured[0];
    EXPECT_TRUE(c.type == CaptureType::image);
    // The pointers are compared: the signal passes on the delivered set itself, not a copy.
    EXPECT_EQ(c.images, delivered);
    EXPECT_EQ(c.probe, ProbeRef("L7", "S1", boost::none));
    EXPECT_FALSE(c.cine.id.isNull());
    EXPECT_EQ(c.record.device.pixelsPerMM, 5.5);
    EXPECT_FALSE(c.record.controlsOnLeft);
    // Stops the test if the count is wrong, because the next line reads the first element.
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
    // The cine was cleared without a cineCleared signal, as the exact event lists above show.
    EXPECT_TRUE(std::find(frames.calls.begin(), frames.calls.end(), "clear") != frames.calls.end());
    EXPECT_TRUE(driver->requests().empty()) << "raw data is off";
    EXPECT_FALSE(capture->downloading());

    capture->pictograms()->newPictogram("dog", 0);
    // clearTools is a signal that the test emits itself; the model's own labels and pictograms
    // must react to it.
    emit capture->clearTools();
    EXPECT_EQ(capture->labels()->rowCount(), 0);
    EXPECT_EQ(capture->pictograms()->rowCount(), 0);
}

// The spectrum lines are fed as usual, so it is the width of 0 that keeps them out. The request,
// the record's contexts and the visible map must agree on leaving the spectrum out.
TEST_F(CaptureModelTest, AZeroWidthSpectrumIsNeitherAskedNorRecorded) {
    pin();
    show(0);
    feed();
    capture->captureImage();
    EXPECT_EQ(frames.matches.size(), 3u);
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(captured[0].record.contexts.size(), 1u);
    ASSERT_EQ(captured[0].visible.size(), 1u);
    EXPECT_EQ(captured[0].visible.count(ContextType::bColor), 1u);
}

TEST_F(CaptureModelTest, AShortDeliveryFailsWithTheCounts) {
    test::LogRecords fatal(log::Level::fatal);
    pin();
    show(0);
    // Four images are on screen, from 10 to 13 ms, while the delivery below brings three.
    capture->newImage(ImageWrapper(images(3, range(10, 4))));
    capture->captureImage();
    frames.deliver(images(3, range(10, 3)));
    // The first of the two events is captureTriggered, sent when the request was made. The failure
    // can only follow the delivery, so the capture ends with a notification in place of
    // newCapture.
    ASSERT_TRUE(test::processUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], internal);
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(contains(fatal.texts(), ": Could only fetch 3 of 4 images"));
}

TEST_F(CaptureModelTest, AProspectiveCineRecordsUntilItIsEndedOrDelivered) {
    // No images are fed and no labels are pinned: a live recording needs the image area only, as
    // its images are still to come.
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
    // The clear must come first, or the recording could start with older frames.
    EXPECT_EQ(frames.calls, (std::vector<std::string>{"clear", "captureProspective"}));
    EXPECT_TRUE(frames.continuous);
    EXPECT_TRUE(capture->captureInProgress());
    // Two counts are sent before events are run, so both have to arrive, and in order.
    frames.count(3);
    frames.count(2);
    ASSERT_TRUE(test::processUntil([&] { return remaining.size() == 2; }));
    EXPECT_EQ(capture->remainingCaptureTime(), 2);

    // The same call that started the recording stops it while one is in progress. Progress goes to
    // false and the remaining time to 0 at once, before the images arrive.
    capture->captureCine(); // ends it early
    EXPECT_EQ(frames.calls.back(), "finishProspective");
    EXPECT_FALSE(capture->captureInProgress());
    EXPECT_EQ(remaining, (std::vector<int>{3, 2, 0}));
    const ImagesPtr held = images(3, range(10, 5));
    frames.deliver(held);
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"cineCleared", "captureTriggered", "movieCaptured",
                                                "newCapture"}));
    EXPECT_EQ(inProgress, (std::vector<bool>{true, false}));
    const exam::Capture& record = captured[0].record;
    EXPECT_TRUE(captured[0].type == CaptureType::movie);
    ASSERT_TRUE(record.isCine());
    // The range runs from the first to the last delivered image: five images from 10 ms end at 10
    // + 5 - 1 = 14 ms. Trim is none because the cine was recorded live.
    EXPECT_EQ(
        *record.contexts[0].range,
        (exam::ImageRange{{3, std::int64_t(10 * ms)}, {3, std::int64_t(14 * ms)}, boost::none}));
    EXPECT_TRUE(record.contexts[0].measurementIds.empty());

    // A recording that ends with nothing held.
    events.clear();
    capture->setCineContinuous(false);
    capture->captureCine();
    // Here the delivery itself ends the recording, without a second captureCine. An empty set
    // gives the "no images" notification, and neither captureTriggered nor newCapture.
    frames.deliver(images(3, {}));
    ASSERT_TRUE(test::processUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"cineCleared", noMovie}));
    EXPECT_FALSE(capture->captureInProgress());
}

// With the image frozen, the frames are already held, so the capture is a plain fetch: nothing is
// cleared and no recording goes into progress.
TEST_F(CaptureModelTest, AFrozenCineTakesTheTrimmedFramesAtOnce) {
    show();
    capture->setFrozen(true);
    capture->captureCine();
    EXPECT_EQ(frames.calls.back(), "framesInRange 0 0") << "no trim times were ever set";
    // The trigger is signalled with the request, not with the delivery. This first request is
    // never answered, which is why the trigger appears twice in the list further down.
    EXPECT_EQ(events, std::vector<std::string>{"captureTriggered"});

    capture->setTrimTimes(11 * ms, 13 * ms);
    capture->captureCine();
    EXPECT_EQ(frames.calls.back(), "framesInRange 11000000 13000000");
    frames.deliver(images(3, range(11, 3)));
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"captureTriggered", "captureTriggered",
                                                "movieCaptured", "newCapture"}));
    const exam::ImageRange& range = *captured[0].record.contexts[0].range;
    ASSERT_TRUE(range.trim);
    // The record keeps the trim times that were set, with both ends included: 11, 12 and 13 ms
    // were delivered for them.
    EXPECT_EQ(*range.trim, cine::TimeRange(11 * ms, 13 * ms));
    EXPECT_FALSE(capture->captureInProgress());
}

// The flips are 0 none, 1 horizontal, 2 vertical and 3 both. Toggling swaps 0 with 1 and 2 with 3,
// so it changes the horizontal part and keeps the vertical one.
TEST_F(CaptureModelTest, FlipsToggleInPairsAndReachTheParameters) {
    show();
    std::vector<int> emitted;
    QObject::connect(capture.get(), &Capture::flipChanged,
                     [&](int flip) { emitted.push_back(flip); });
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
    // The value 7 is announced first and then replaced by -1, so listeners see both. The parameter
    // keeps its last valid text.
    capture->setFlip(7);
    EXPECT_EQ(capture->flip(), -1);
    EXPECT_EQ(written(), "vertical") << "the parameters know only the four flips";
    capture->toggleFlip(); // a value outside the four stays
    EXPECT_EQ(emitted, (std::vector<int>{1, 0, 2, 3, 2, 7, -1}));

    // A preset's flip reaches the capture.
    parameter::Definitions preset;
    preset.params["b/color flip"] = "both";
    // Loading writes the parameter directly, and the model must follow and announce it without a
    // call to setFlip.
    collection->load(preset, {}, true);
    EXPECT_EQ(capture->flip(), 3);
    EXPECT_EQ(emitted.back(), 3);
}

// The cine reference in the record ties a capture to its frames. Frames taken after unfreezing
// belong to a new cine, so the two captures must not share a reference.
TEST_F(CaptureModelTest, UnfreezingRenewsTheCineAndDropsTheImagesShown) {
    pin();
    show();
    feed();
    capture->captureImage();
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return captured.size() == 1; }));
    capture->setFrozen(true);
    // Only the step from frozen to live has this effect; new images have to arrive before the next
    // capture can succeed.
    capture->setFrozen(false);
    capture->captureImage();
    EXPECT_EQ(events.back(), noImage) << "unfreezing clears the images shown";
    feed();
    capture->captureImage();
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return captured.size() == 2; }));
    EXPECT_NE(captured[0].cine, captured[1].cine);
}

TEST_F(CaptureModelTest, UnfreezingCapturesTheMeasuredImageWhenAsked) {
    pin();
    show();
    feed();
    auto input = std::make_shared<measure::InputQ>();
    input->id = QUuid::createUuid();
    // Without a measurement there would be nothing to save on unfreezing. The ID given here must
    // turn up in the record's B/colour context.
    capture->setMeasurements(ContextType::bColor, {{input, nullptr}}, {});
    capture->onUnfrozenByUser();
    EXPECT_TRUE(frames.calls.empty()) << "automatic capture is off";
    // Changed while the model lives: the setting is looked up at each unfreeze, so the same call
    // now makes a request.
    settings.autoCapture.set(true);
    capture->onUnfrozenByUser();
    EXPECT_EQ(frames.calls, std::vector<std::string>{"framesAt"});
    frames.deliver(images(3, range(10, 3)));
    ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    EXPECT_EQ(captured[0].record.contexts[0].measurementIds, std::vector<QUuid>{input->id});
}

TEST_F(CaptureModelTest, ADeliveryAfterTheModelIsGoneIsDropped) {
    pin();
    show();
    feed();
    capture->captureImage();
    // The testers watch models that belong to the capture, so they go first. The fake frames
    // outlive the capture and still hold its callback, which must then do nothing.
    labelsTester.reset();
    pictogramsTester.reset();
    capture.reset();
    frames.deliver(images(3, range(10, 3)));
    // Runs whatever the late delivery may have posted, so an unwanted signal would show up in the
    // list below.
    test::drainEvents();
    EXPECT_EQ(events, std::vector<std::string>{"captureTriggered"});
}

// Raw data.

class RawDataTest : public CaptureModelTest {
protected:
    // The images and layout are set up so that a capture succeeds, and the answer's size of 4
    // matches the four bytes in memory. The times are plain numbers, not milliseconds, to give
    // short file names.
    void SetUp() override {
        driver->rawResponse = {true, 'B', 4, "rawdata.tar"};
        driver->memory = {1, 2, 3, 4};
        pin();
        show(0, true);
        capture->newImage(ImageWrapper(images(3, {17, 18, 19, 20})));
    }

    // Waits for any captured entry, so a test that calls this again must clear `captured` first,
    // or the wait would end at once on the old one.
    void captureImage() {
        capture->captureImage();
        frames.deliver(images(3, {17, 18, 19, 20}));
        ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    }
};

TEST_F(RawDataTest, ACaptureFetchesItsRawDataNamedAfterTheFirstImage) {
    test::LogRecords info(log::Level::info);
    // Leaves a progress value behind, so the 0 checked at the end shows that it is reset.
    capture->setDownloadProgress(40);
    captureImage();
    ASSERT_TRUE(test::processUntil([&] { return !raw.empty(); }));
    EXPECT_EQ(driver->requests(),
              (std::vector<std::string>{"requestRawData", "readFromZynqMemory"}));
    EXPECT_EQ(driver->blocksAsked(), std::vector<driver::Block>{driver::Block::rawData});
    EXPECT_EQ(driver->readSize, 4u);
    // The time of the first image, 17, is put in front of the name that the scanner gave.
    EXPECT_EQ(raw[0].fileName, "17rawdata.tar");
    EXPECT_EQ(raw[0].captureID, captured[0].record.id);
    EXPECT_EQ(raw[0].cine, captured[0].cine);
    EXPECT_EQ(*raw[0].bytes, (std::vector<unsigned char>{1, 2, 3, 4}));
    // The bytes may arrive before the download is reported as ended, so this is waited for
    // separately.
    ASSERT_TRUE(test::processUntil([&] { return !capture->downloading(); }));
    EXPECT_EQ(downloading, (std::vector<bool>{true, false}));
    EXPECT_EQ(capture->downloadProgress(), 0);
    EXPECT_TRUE(contains(info.texts(), "Downloading B of raw data"));
}

TEST_F(RawDataTest, ANewDownloadCancelsTheRunningRead) {
    driver->setReply("readFromZynqMemory", test::FakeDriver::Reply::hold);
    // Cancelling does not answer the held read by itself, so the old read stays open and the test
    // can let its answer come late.
    driver->cancelAnswers = false;
    captureImage();
    ASSERT_TRUE(test::processUntil([&] { return driver->held("readFromZynqMemory") == 1; }));
    captured.clear();
    captureImage();
    EXPECT_EQ(*driver->cancels, 1);
    // Two are held: the cancelled read and the new one. Both are answered below, and only the
    // bytes for the second capture may come out.
    ASSERT_TRUE(test::processUntil([&] { return driver->held("readFromZynqMemory") == 2; }));
    ASSERT_TRUE(driver->answer("readFromZynqMemory"));
    ASSERT_TRUE(driver->answer("readFromZynqMemory"));
    test::drainEvents();
    ASSERT_EQ(raw.size(), 1u) << "the cancelled read delivers nothing";
    EXPECT_EQ(raw[0].captureID, captured[0].record.id);
    EXPECT_FALSE(capture->downloading());
}

TEST_F(RawDataTest, AnUnsafeOrNegativeResponseEndsTheDownloadUnread) {
    // Names with a slash or backslash, the name "..", control characters, an empty name, and last
    // a good name with a size of -1. The name with a zero byte is built with its length of 3,
    // because a plain literal would end at that byte.
    const struct {
        std::string name;
        std::int32_t size;
    } cases[] = {{"../rawdata.tar", 4},       {"a/b.tar", 4}, {"a\\b.tar", 4},  {"..", 4},
                 {std::string("a\0b", 3), 4}, {"a\nb", 4},    {"a\x7f.tar", 4}, {"", 4},
                 {"rawdata.tar", -1}};
    for (const auto& c : cases) {
        // A new recorder for each case, so a message from an earlier case cannot satisfy this one.
        test::LogRecords errors(log::Level::error);
        captured.clear();
        driver->rawResponse = {true, 'B', c.size, c.name};
        captureImage();
        ASSERT_TRUE(test::processUntil([&] { return !capture->downloading(); }));
        EXPECT_TRUE(contains(errors.texts(), "Invalid raw data response from scanner")) << c.name;
    }
    // The scanner is asked each time, but the check comes before the memory read, which is never
    // requested.
    for (const std::string& request : driver->requests()) {
        EXPECT_EQ(request, "requestRawData");
    }
    EXPECT_TRUE(raw.empty());
}

TEST_F(RawDataTest, ACancelBeforeTheAnswerReadsNothing) {
    test::LogRecords info(log::Level::info);
    driver->setReply("requestRawData", test::FakeDriver::Reply::hold);
    captureImage();
    ASSERT_TRUE(capture->downloading());
    // The download counts as ended right away, although the scanner's answer is still open. When
    // that answer comes, it must not start the memory read or change the state again.
    capture->cancelDownload();
    EXPECT_FALSE(capture->downloading());
    EXPECT_TRUE(contains(info.texts(), "Raw data download cancelled"));
    ASSERT_TRUE(driver->answer("requestRawData")); // posts the answer before returning
    test::drainEvents();
    EXPECT_EQ(driver->requests(), std::vector<std::string>{"requestRawData"});
    EXPECT_TRUE(raw.empty());
    EXPECT_EQ(downloading, (std::vector<bool>{true, false}));
}

// Having nothing available ends the download after the first command. A failed read gets as far as
// the second one and is logged as an error. In neither case is newRawData emitted.
TEST_F(RawDataTest, NothingAvailableOrAFailedReadEndsWithoutData) {
    driver->rawResponse.available = false;
    captureImage();
    ASSERT_TRUE(test::processUntil([&] { return !capture->downloading(); }));
    EXPECT_EQ(driver->requests(), std::vector<std::string>{"requestRawData"});

    test::LogRecords errors(log::Level::error);
    captured.clear();
    driver->rawResponse.available = true;
    driver->setError("readFromZynqMemory", driver::Error(driver::ErrorType::timeout, "slow"));
    captureImage();
    ASSERT_TRUE(test::processUntil([&] { return !errors.texts().empty(); }));
    EXPECT_TRUE(contains(errors.texts(), "Error downloading raw data: "));
    ASSERT_TRUE(test::processUntil([&] { return !capture->downloading(); }));
    EXPECT_TRUE(raw.empty());
}

} // namespace
} // namespace qov::model

#include "CaptureTest.moc"
