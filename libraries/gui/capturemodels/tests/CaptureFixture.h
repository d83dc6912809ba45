/*
 * Sets up a capture model over a fake set of cine operations and writes down what the model asks
 * for and announces. A test usually shows parameters, feeds images, triggers a capture, then has
 * the fake answer and compares the recorded calls, events and captures. Answers arrive on another
 * thread, so their effects in the model may need the event loop to run before they can be checked.
 * Building again replaces the model but leaves the recorded events and captures in place, so a
 * test that loops clears them itself.
 */
#pragma once

// The capture model's test fixture: a real core on the fake driver, the cine's capture
// operations answered from a thread of the fake's own, and what the model announces.

#include "FakeDriver.h"
#include "core/cine/CineCapture.h"
#include "core/cine/FrameStore.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/facade/Core.h"
#include "core/image/Image.h"
#include "core/parameter/Collection.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/capturemodels/Capture.h"
#include "gui/capturemodels/GlobalLabels.h"
#include "gui/measure/labels/PinnedLabels.h"
#include "gui/workflow/PlacedPictograms.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace qov::model::capturetest {

// One millisecond in nanoseconds, the unit in which these tests give image times.
inline constexpr std::uint64_t ms = 1000000;

// Both pointer arguments of each image are null, so these sets suit checks on stream ids and
// times.
inline ImagesPtr images(std::uint32_t stream, const std::vector<std::uint64_t>& times) {
    std::vector<Image> set;
    for (std::uint64_t time : times) {
        set.emplace_back(nullptr, 1u, stream, time, nullptr);
    }
    return std::make_shared<const std::vector<Image>>(std::move(set));
}

/// What a cine holds: B images of stream id `id` at `times`, as `images` gives them.
inline cine::StorePtr storeOf(std::uint32_t id, const std::vector<std::uint64_t>& times) {
    // The key 1 is the one passed to `image` below, which ties each image to this stream
    // description.
    const auto map = InfoMap::make({{1, cine::test::stream(DataType::bPreScan)}});
    auto store = std::make_shared<cine::FrameStore>();
    for (std::uint64_t time : times) {
        const auto image = cine::test::image(map, 1, id, time);
        store->add(image, image);
    }
    return store;
}

// Takes a start and a count in milliseconds, not a start and an end: range(10, 3) gives 10, 11 and
// 12 ms. A count of 0 gives an empty list.
inline std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> times;
    for (std::uint64_t k = 0; k < count; ++k) {
        times.push_back((first + k) * ms);
    }
    return times;
}

// Matches part of a text, so a test can look for a phrase without the whole message; an empty list
// contains nothing.
inline bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

/// The cine's capture operations: requests are recorded, and answered from a thread of the
/// fake's own when the test says so.
class FakeFrames : public ICaptureFrames {
public:
    void setRetrospectiveSeconds(int seconds) override {
        // Arguments become part of the recorded text, so comparing `calls` checks both the order
        // of the requests and their values.
        calls.push_back("retrospective " + std::to_string(seconds));
    }
    void setProspectiveSeconds(int seconds) override {
        calls.push_back("prospective " + std::to_string(seconds));
    }
    void clear() override { calls.emplace_back("clear"); }
    void captureProspectiveCine(bool continuous_, const ImagesCallback& done_,
                                const CountdownCallback& countdown_) override {
        calls.emplace_back("captureProspective");
        // The callbacks are kept and not run, so the test decides when the answer comes and what
        // happens before it. A later request overwrites them.
        continuous = continuous_;
        done = done_;
        countdown = countdown_;
    }
    void finishProspectiveCine() override { calls.emplace_back("finishProspective"); }
    // Recorded under a name of its own and never answered, so a request through this overload
    // shows up in a comparison of `calls`.
    void fetchUnprocessed(const ImagesCallback&) override { calls.emplace_back("unused"); }
    void fetchUnprocessed(const ImagesCallback& done_, std::uint64_t start,
                          std::uint64_t end) override {
        // Times are written as raw nanoseconds: a range from 10 to 12 ms reads "framesInRange
        // 10000000 12000000".
        calls.push_back("framesInRange " + std::to_string(start) + " " + std::to_string(end));
        done = done_;
    }
    void fetchUnprocessed(const std::vector<ImageMatch>& matches_,
                          const ImagesCallback& done_) override {
        calls.emplace_back("framesAt");
        matches = matches_;
        done = done_;
    }
    void fetchProcessed(const ImagesCallback&) override { calls.emplace_back("unused"); }
    bool isFrozen() const override { return frozen; }
    void copyFrames(const StoreCallback& done_) override {
        calls.emplace_back("copyFrames");
        copied = done_;
    }
    void clearAndCapture(bool continuous_, const ImagesCallback& done_,
                         const CountdownCallback& countdown_,
                         const StoreCallback& whenFrozen_) override {
        calls.emplace_back("clearAndCapture");
        // Keeps the callbacks for both outcomes of this step. The test picks one: `deliver`
        // answers as a recording that ran, `deliverCopy` as a cine that was already frozen.
        continuous = continuous_;
        done = done_;
        countdown = countdown_;
        copied = whenFrozen_;
    }

    void deliver(const ImagesPtr& set) {
        // A failed assertion only leaves this helper; the test goes on with the failure recorded.
        ASSERT_TRUE(done);
        // The thread gets its own copy of the callback, so a new request made while it runs can
        // replace `done`. The join means the callback has returned by the time this does, though
        // work it posted to a queue may still be pending.
        std::thread([d = done, set] { d(set); }).join();
    }
    /// Answers the newest copy request (or a recording's step that found the cine frozen).
    void deliverCopy(const cine::StorePtr& store) {
        ASSERT_TRUE(copied);
        std::thread([c = copied, store] { c(store); }).join();
    }
    // Reports the remaining seconds the way `deliver` answers, and needs an earlier request that
    // supplied a countdown callback.
    void count(int seconds) {
        ASSERT_TRUE(countdown);
        std::thread([c = countdown, seconds] { c(seconds); }).join();
    }

    std::vector<std::string> calls;
    std::vector<ImageMatch> matches;
    // Set directly by the test; `isFrozen` returns it, and no recorded call changes it.
    bool frozen = false;
    bool continuous = false;
    ImagesCallback done;
    CountdownCallback countdown;
    StoreCallback copied;
};

// Stand-alone settings for the model, each property announcing changes through the matching signal
// below.
class Settings : public QObject {
    Q_OBJECT
public:
    PropertyQt<bool> controlsOnLeft{this, &Settings::controlsOnLeftChanged, true};
    PropertyQt<bool> autoCapture{this, &Settings::autoCaptureChanged, false};
    PropertyQt<bool> spectrumIsM{this, &Settings::spectrumIsMChanged, false};
    // Two seconds is what the freeze tests' slider cuts to: with frames one second apart, a clip
    // then holds three of them, since both ends count.
    PropertyQt<int> clipSeconds{this, &Settings::clipSecondsChanged, 2};
signals:
    void controlsOnLeftChanged(bool value);
    void autoCaptureChanged(bool value);
    void spectrumIsMChanged(bool value);
    void clipSecondsChanged(int value);
};

// Takes its return type from Core::FrameSize, so it fits the callback Core expects, and answers
// every call with an empty result.
inline std::invoke_result_t<Core::FrameSize, const unsigned char*, unsigned long>
noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

// The arguments of one newCapture signal. The fields keep the signal's order because the fixture
// fills them by position.
struct Captured {
    CaptureType type;
    exam::Capture record;
    measure::VisibleMap visible;
    exam::CineRef cine;
    ProbeRef probe;
    ImagesPtr images;
};

// The arguments of one newRawData signal, also filled by position.
struct RawData {
    QUuid captureID;
    exam::CineRef cine;
    QString fileName;
    RawDataPtr bytes;
};

class CaptureModelTest : public ::testing::Test {
protected:
    CaptureModelTest() {
        auto owned = std::make_unique<test::FakeDriver>();
        // Ownership passes to the core on the next line; this plain pointer lets tests reach the
        // driver and is valid only while the core lives.
        driver = owned.get();
        core = std::make_unique<Core>(driver::DriverPtr(owned.release()), &noFrameSize);
        build(frames);
    }

    /// A new model over `cine`, announcing into this fixture.
    void build(ICaptureFrames& cine) {
        // The testers watch models that belong to the capture model, so they go first. The old
        // model goes before the new one is made, so the two never exist side by side.
        labelsTester.reset();
        pictogramsTester.reset();
        capture.reset();
        capture = std::make_unique<Capture>(*core, queue, cine, settings.controlsOnLeft,
                                            settings.autoCapture);
        QObject::connect(capture.get(), &Capture::newCapture,
                         [this](CaptureType type, exam::Capture record, measure::VisibleMap visible,
                                exam::CineRef cine, ProbeRef probe, ImagesPtr set) {
                             events.emplace_back("newCapture");
                             captured.push_back({type, record, visible, cine, probe, set});
                         });
        QObject::connect(capture.get(), &Capture::notify,
                         [this](NotificationType type, QString message) {
                             // The fixture expects errors only; a notification of another type
                             // fails the test that caused it.
                             EXPECT_TRUE(type == NotificationType::error);
                             events.push_back("notify " + message.toStdString());
                         });
        QObject::connect(capture.get(), &Capture::newRawData,
                         [this](QUuid id, exam::CineRef cine, QString name, RawDataPtr bytes) {
                             raw.push_back({id, cine, name, bytes});
                         });
        // Makes a slot that appends a fixed name to `events`. It holds only the pointer, so the
        // name must outlive the connection, as a string literal does.
        const auto record = [this](const char* name) {
            return [this, name] { events.emplace_back(name); };
        };
        QObject::connect(capture.get(), &Capture::captureTriggered, record("captureTriggered"));
        QObject::connect(capture.get(), &Capture::movieCaptured, record("movieCaptured"));
        QObject::connect(capture.get(), &Capture::imageCaptured, record("imageCaptured"));
        QObject::connect(capture.get(), &Capture::cineCleared, record("cineCleared"));
        QObject::connect(capture.get(), &Capture::downloadingChanged,
                         [this](bool on) { downloading.push_back(on); });
        // Fatal makes a breach of Qt's item model rules end the test program at once, even if no
        // test checks the rows.
        const auto mode = QAbstractItemModelTester::FailureReportingMode::Fatal;
        labelsTester = std::make_unique<QAbstractItemModelTester>(capture->labels(), mode);
        pictogramsTester = std::make_unique<QAbstractItemModelTester>(capture->pictograms(), mode);
    }

    /// B/colour 400 × 300 at the origin; a spectrum strip laid out 1 ms per column from
    /// 2 ms when `spectrumWidth` is set.
    void show(std::uint32_t spectrumWidth = 0, bool rawData = false) {
        // Every value is written on every call, so a second call with other arguments leaves
        // nothing behind from the first.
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
        // With this start and 1 ms per line, column k stands for 2 + k ms, so a width of 8 covers
        // the columns from 2 to 9 ms.
        c.parameter("spectrum start time")->setValue(Quantity(2.0, UnitType::ms));
        c.parameter("spectrum time per line")->setValue(Quantity(1.0, UnitType::ms));
        c.parameter("spectrum x")->setValue(Quantity(0.0));
        c.parameter("spectrum y")->setValue(Quantity(300.0));
        c.parameter("spectrum width")->setValue(Quantity(double(spectrumWidth)));
        c.parameter("spectrum height")->setValue(Quantity(100.0));
        c.parameter("pw angle correct")->setValue(Quantity(60.0, UnitType::degrees));
        c.parameter("rawDataEnabled")->setValue(rawData);
        // Handed over last, so the model reads a complete set of parameters.
        capture->newParameters(CollectionWrapper{collection});
    }

    /// Three B/colour images from 10 ms and ten spectrum lines from 0 ms.
    void feed() {
        // Streams 3 and 7 keep the two kinds apart, and their times do not overlap: images at 10
        // to 12 ms, lines at 0 to 9 ms.
        capture->newImage(ImageWrapper(images(3, range(10, 3))));
        capture->newSpectrum(ImageWrapper(images(7, range(0, 10))));
    }

    // A newly built model has not been given these labels, so call this again after each `build`
    // that needs them. The fixture keeps ownership; the model gets a plain pointer.
    void pin() {
        pinned = std::make_unique<measure::PinnedLabels>(settings.spectrumIsM);
        capture->setPinnedLabels(pinned.get());
    }

    // Declared before the queue, which is created with its address.
    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
    Settings settings;
    test::FakeDriver* driver = nullptr;
    std::unique_ptr<Core> core;
    FakeFrames frames;
    // Declared before `capture`, so the labels outlive the model that points to them when the
    // fixture is destroyed.
    std::unique_ptr<measure::PinnedLabels> pinned;
    std::unique_ptr<Capture> capture;
    std::unique_ptr<QAbstractItemModelTester> labelsTester;
    std::unique_ptr<QAbstractItemModelTester> pictogramsTester;
    // The callback does nothing, so assignments go no further than this collection; the model
    // learns of them through `show`.
    std::shared_ptr<parameter::Collection> collection =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    std::vector<std::string> events;
    std::vector<Captured> captured;
    std::vector<RawData> raw;
    std::vector<bool> downloading;
};

// These texts include the "notify " prefix that the fixture adds, so they can be compared with
// whole entries of `events`.
inline const std::string noImage =
    "notify Cannot capture image: No images have been received from the scanner.";
inline const std::string noMovie =
    "notify Cannot capture movie: No images have been received from the scanner.";
inline const std::string internal = "notify Capture failed due to internal error.";

} // namespace qov::model::capturetest
