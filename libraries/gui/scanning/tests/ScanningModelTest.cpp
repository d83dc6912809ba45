/*
 * Checks how ScanningModel decides whether imaging runs, mostly through the order of its outward
 * effects. The Page fixture gathers the model's signals, its info log lines and the calls of the
 * injected freezeImaging function into one list, so a test can compare their order across all
 * three. take() returns that list and empties it, which tests also use to drop events of
 * construction or setup. A fake host separately records the requests about screen sleep. The heart
 * rate, shortcut and result list tests look at return values, signals or error logs instead.
 */
#include "gui/scanning/ScanningModel.h"

#include "core/image/FrameTag.h"
#include "core/log/Hub.h"
#include "gui/measure/labels/PinnedLabels.h"
#include "gui/measure/labels/ResultsModel.h"
#include "gui/system/Host.h"
#include "gui/system/testing/FakeHost.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov::pagetest {

using Events = std::vector<std::string>;

// Owns the change signals of the two settings the model is given. Page declares it before those
// properties, so it outlives them.
class Settings : public QObject {
    Q_OBJECT
signals:
    void freezeOnCaptureChanged(bool freeze);
    void spectrumIsMChanged(bool isM);
};

class DepthOnly : public QObject {
    Q_OBJECT
public:
    int calls = 0;
public slots:
    void incDepth() { ++calls; }
};

// Has no slots of its own, so the model finds nothing to connect and has to refuse it.
class Unrelated : public QObject {
    Q_OBJECT
};

ImageWrapper withHeartRates(const std::vector<double>& rates) {
    std::vector<Image> images;
    for (const double rate : rates) {
        auto tag = std::make_shared<FrameTag>();
        tag->heartRate = rate;
        images.emplace_back(nullptr, tag, 0, nullptr);
    }
    // Adds one more image that is given no FrameTag here, so the search for a rate also has to
    // cope with such an image.
    images.emplace_back(nullptr, 0, 0, 0, nullptr);
    return ImageWrapper(std::make_shared<const std::vector<Image>>(std::move(images)));
}

FreezeInfo report(driver::FreezeType type, bool running) {
    FreezeInfo info;
    info.type = type;
    info.running = running;
    return info;
}

/// Signals, log lines and freezeImaging calls of one model, in the order they come.
struct Page : ::testing::Test {
    Page() {
        // The host and the log connection must be in place before the model is built, because
        // construction already asks the host to disable sleep and calls freezeImaging.
        previousHost = system::installHost(host);
        logs = log::connect(log::Level::info, [this](const log::Info&, const auto& text) {
            events.push_back("log " + *text);
        });
        model = std::make_unique<ScanningModel>(
            [this](bool freeze) {
                events.push_back(std::string("freezeImaging ") + (freeze ? "1" : "0"));
            },
            freezeOnCapture, spectrumIsM);
        // Connected after construction, so a signal emitted while the model is being built would
        // not be recorded.
        QObject::connect(model.get(), &ScanningModel::frozenChanged, [this](bool frozen) {
            events.push_back(std::string("frozenChanged ") + (frozen ? "1" : "0"));
        });
        QObject::connect(model.get(), &ScanningModel::activeUnfrozenChanged, [this](bool value) {
            events.push_back(std::string("activeUnfrozenChanged ") + (value ? "1" : "0"));
        });
        QObject::connect(model.get(), &ScanningModel::unfrozenByUser,
                         [this] { events.push_back("unfrozenByUser"); });
        QObject::connect(model.get(), &ScanningModel::clearImages,
                         [this] { events.push_back("clearImages"); });
        QObject::connect(model.get(), &ScanningModel::clearInfo,
                         [this] { events.push_back("clearInfo"); });
    }
    ~Page() override {
        // The model goes first because an active one asks the installed host to enable sleep again
        // as it is destroyed. With the previous host already back, that request would miss the
        // fake.
        model.reset();
        system::installHost(previousHost);
    }

    Events take() { return std::exchange(events, {}); }

    std::shared_ptr<test::FakeHost> host = std::make_shared<test::FakeHost>();
    std::shared_ptr<system::Host> previousHost;
    Settings settings;
    PropertyQt<bool> freezeOnCapture{&settings, &Settings::freezeOnCaptureChanged, true};
    PropertyQt<bool> spectrumIsM{&settings, &Settings::spectrumIsMChanged, true};
    // Declared before the log connection and the model, whose callbacks append to it, so it is
    // still there while they are destroyed.
    Events events;
    log::Connection logs;
    std::unique_ptr<ScanningModel> model;
};

TEST_F(Page, ConstructionLetsImagingRunAndKeepsTheScreenAwake) {
    EXPECT_EQ(take(), Events{"freezeImaging 0"});
    EXPECT_EQ(host->calls(), QStringList{"disableSleep"});
    EXPECT_TRUE(model->activeUnfrozen());
    EXPECT_TRUE(model->pinnedModel()->spectrumIsM());
    EXPECT_EQ(model->property("bColorResults").value<QObject*>(),
              static_cast<QObject*>(model->resultsModel(ContextType::bColor)));
}

TEST_F(Page, ToggleFreezeOnALivePageThenOnAFrozenOne) {
    take();
    model->toggleFreeze();
    EXPECT_EQ(take(), (Events{"frozenChanged 1",
                              "log Setting imaging to frozen because the user toggled freeze",
                              "activeUnfrozenChanged 0", "freezeImaging 1"}));
    // Releasing by the user announces unfrozenByUser ahead of the state change. In both directions
    // freezeImaging comes last, after the signals and the log line.
    model->toggleFreeze();
    EXPECT_EQ(take(), (Events{"unfrozenByUser", "frozenChanged 0",
                              "log Setting imaging to live because the user toggled freeze",
                              "activeUnfrozenChanged 1", "freezeImaging 0"}));
    // Freezing for a measurement while frozen does nothing, not even a log line.
    model->freezeForMeasurement();
    // Drops the events of the first call, which did freeze the live page. Only the second call has
    // to be silent.
    take();
    model->freezeForMeasurement();
    EXPECT_TRUE(take().empty());
}

TEST_F(Page, ALostLinkFreezesAsTheUserWouldAndTheUserReleasesIt) {
    take();
    model->onLinkLost();
    EXPECT_EQ(take(),
              (Events{"frozenChanged 1",
                      "log Setting imaging to frozen because the link to the probe was lost",
                      "activeUnfrozenChanged 0", "freezeImaging 1"}));
    model->toggleFreeze();
    EXPECT_EQ(take(), (Events{"unfrozenByUser", "frozenChanged 0",
                              "log Setting imaging to live because the user toggled freeze",
                              "activeUnfrozenChanged 1", "freezeImaging 0"}));
    // A page the user froze already stays as it is.
    model->toggleFreeze();
    take();
    model->onLinkLost();
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(model->frozen());
}

TEST_F(Page, LeavingThePageStopsImagingAndClearsALiveView) {
    take();
    // Leaving does not freeze the page: no frozenChanged appears. What changes is activeUnfrozen,
    // which needs the page to be both active and not frozen, and imaging stops before the images
    // are cleared.
    model->setActive(false);
    EXPECT_EQ(take(), (Events{"activeUnfrozenChanged 0", "freezeImaging 1", "clearImages"}));
    EXPECT_EQ(host->calls(), (QStringList{"disableSleep", "enableSleep"}));
    model->setActive(true);
    take();
    EXPECT_EQ(host->calls(), (QStringList{"disableSleep", "enableSleep", "disableSleep"}));

    // A frozen page keeps its images and imaging stays stopped.
    model->toggleFreeze();
    take();
    model->setActive(false);
    // A frozen page already has activeUnfrozen false and imaging stopped, so leaving it changes
    // neither and emits nothing.
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(model->activeUnfrozen());
}

TEST_F(Page, APageDestroyedWhileActiveLetsTheScreenSleep) {
    model.reset();
    EXPECT_EQ(host->calls(), (QStringList{"disableSleep", "enableSleep"}));

    // A page already left let the screen sleep then, and asks nothing more when it goes.
    auto left = std::make_unique<ScanningModel>([](bool) {}, freezeOnCapture, spectrumIsM);
    left->setActive(false);
    // Adds no further enableSleep. Of the two pairs expected below, the first belongs to the
    // fixture's model and the second to this one's construction and setActive(false).
    left.reset();
    EXPECT_EQ(host->calls(),
              (QStringList{"disableSleep", "enableSleep", "disableSleep", "enableSleep"}));
}

TEST_F(Page, FreezeReportsFromTheScanner) {
    take();
    // Reports that the probe is running, which a live page already assumes, so nothing changes.
    // The next report says it stopped, but its type ignore keeps the page live.
    model->onProbeRunStop(report(driver::FreezeType::noContact, true));
    EXPECT_TRUE(take().empty());
    model->onProbeRunStop(report(driver::FreezeType::ignore, false));
    EXPECT_TRUE(take().empty());

    // The line naming the cause comes after the whole freeze sequence, as an addition to the
    // general reason logged within it.
    model->onProbeRunStop(report(driver::FreezeType::button, false));
    EXPECT_EQ(take(), (Events{"frozenChanged 1",
                              "log Setting imaging to frozen because the probe froze automatically",
                              "activeUnfrozenChanged 0", "freezeImaging 1",
                              "log Probe froze automatically because button"}));
    model->onProbeRunStop(report(driver::FreezeType::button, true));
    EXPECT_FALSE(model->frozen());
    // A type without a known name still freezes the page and is logged as "?".
    model->onProbeRunStop(report(static_cast<driver::FreezeType>(42), false));
    EXPECT_EQ(take().back(), "log Probe froze automatically because ?");
    model->onProbeRunStop(report(driver::FreezeType::wakeOnShake, true));
    // Index 1 holds the log line because only frozenChanged precedes it. No unfrozenByUser is
    // emitted here, which would have moved the line to index 2.
    EXPECT_EQ(take().at(1),
              "log Setting imaging to live because wake on shake triggered an unfreeze");
}

TEST_F(Page, MovieCapturesFreezeOnlyWhileTheSettingAsks) {
    freezeOnCapture.set(false);
    model->onMovieCaptured();
    EXPECT_FALSE(model->frozen());
    // The setting is read at the time of each capture, so changing it after construction takes
    // effect on the next one.
    freezeOnCapture.set(true);
    model->onMovieCaptured();
    EXPECT_TRUE(model->frozen());
    take();
    // A workflow change releases the freeze and clears the descriptions as well as the images,
    // whereas leaving the page clears only the images.
    model->onWorkflowChanged();
    EXPECT_EQ(take(),
              (Events{"frozenChanged 0",
                      "log Setting imaging to live because the workflow was changed/closed",
                      "activeUnfrozenChanged 1", "freezeImaging 0", "clearImages", "clearInfo"}));
}

TEST_F(Page, TheHeartRateIsTheFirstNonZeroOne) {
    QSignalSpy rates(model.get(), &ScanningModel::heartRateChanged);
    model->newImage(withHeartRates({0, 0, 72, 80}));
    EXPECT_EQ(model->heartRate(), 72);
    // A wrapper without images leaves the last rate standing, while a set with only zero rates
    // resets it to 0. That makes two changes: to 72 and back to 0.
    model->newImage(ImageWrapper());
    EXPECT_EQ(model->heartRate(), 72);
    model->newImage(withHeartRates({0, 0}));
    EXPECT_EQ(model->heartRate(), 0);
    EXPECT_EQ(rates.size(), 2);
}

TEST_F(Page, ShortcutsReachAParameterObjectWithAnyOfTheirSlots) {
    DepthOnly depth;
    model->newParamsListener(&depth);
    emit model->depthInc();
    // DepthOnly has no slot for this shortcut, so the count stays at 1. One matching slot is
    // enough for the object to be accepted.
    emit model->gainInc();
    EXPECT_EQ(depth.calls, 1);
    Unrelated unrelated;
    EXPECT_THROW(model->newParamsListener(&unrelated), std::logic_error);
}

TEST_F(Page, ResultListsExistForBColorAndSpectrumOnly) {
    std::vector<std::string> errors;
    // The fixture listens at info level, so errors get a connection of their own. It is declared
    // after the vector it fills and is therefore closed before that vector is destroyed.
    const log::Connection errorLog = log::connect(
        log::Level::error, [&](const log::Info&, const auto& text) { errors.push_back(*text); });
    EXPECT_NE(model->resultsModel(ContextType::spectrum), nullptr);
    EXPECT_NE(model->resultsModel(ContextType::spectrum), model->resultsModel(ContextType::bColor));
    EXPECT_EQ(model->resultsModel(ContextType::vibro), nullptr);
    EXPECT_EQ(model->resultsModel(static_cast<ContextType>(7)), nullptr);
    // Must return quietly although there is no list to fill. It logs the same message as the
    // direct lookup, which accounts for the third error.
    model->updateResults(ContextType::vibro, {}, {});
    EXPECT_EQ(errors, (std::vector<std::string>{"Attempt to fetch results model for vibro",
                                                "Unknown context type: 7",
                                                "Attempt to fetch results model for vibro"}));
}

} // namespace qov::pagetest

#include "ScanningModelTest.moc"
