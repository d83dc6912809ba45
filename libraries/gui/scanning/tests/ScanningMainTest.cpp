/*
 * Drives a ScanningMain with a fake live source and a fake replay source, and checks which signals
 * reach its listeners and in which order. The Hub fixture owns the fakes, the probe signal and a
 * FunctionQueue bound to a target object. A test fires source signals, calls deliver() to run what
 * they posted, then compares the strings its listener objects wrote down. An expectation placed
 * before deliver() would still see the old state. Attaching a listener makes the hub send it the
 * current values, so several tests clear the log first to look only at what follows.
 */
#include "gui/scanning/ScanningMain.h"

#include "FakeCine.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <boost/signals2/signal.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov::hubtest {

using Log = std::vector<std::string>;

// Goes by the pointer alone: a null set reads "empty", while a set that exists but holds nothing
// would read "0 images".
std::string describe(const ImageWrapper& image) {
    return image.images ? std::to_string(image.images->size()) + " images" : "empty";
}

/// Has every listener slot and writes down each call.
class AllSlots : public QObject {
    Q_OBJECT
public:
    Log calls;
public slots:
    void newRFData(const qov::ImageWrapper& image) { calls.push_back("rf " + describe(image)); }
    // The " probe" suffix appears only when the wrapper carries a probe, so one string shows the
    // state of both pointers: "none probe" is a probe without a description.
    void newBColorInfo(const qov::ProbeWrapper& probe) {
        calls.push_back(std::string("bColorInfo ") + (probe.infoMap ? "info" : "none") +
                        (probe.probe ? " probe" : ""));
    }
    void newSpectrumInfo(const qov::ProbeWrapper& probe) {
        calls.push_back(std::string("spectrumInfo ") + (probe.infoMap ? "info" : "none") +
                        (probe.probe ? " probe" : ""));
    }
    void newImage(const qov::ImageWrapper& image) { calls.push_back("image " + describe(image)); }
    void newSpectrum(const qov::ImageWrapper& image) {
        calls.push_back("spectrum " + describe(image));
    }
    void newFrame(qulonglong start, qulonglong end) {
        calls.push_back("frame " + std::to_string(start) + " " + std::to_string(end));
    }
    void newVibro(const qov::ImageWrapper& image) { calls.push_back("vibro " + describe(image)); }
    void setFrozen(bool frozen) { calls.push_back(std::string("frozen ") + (frozen ? "1" : "0")); }
    void setPlayback(const qov::cine::PlaybackWrapper& playback) {
        calls.push_back(std::string("playback ") + (playback.playing ? "1" : "0"));
    }
};

// Covers just one of the hub's signals, to show that a listener need not have every slot.
class FrameOnly : public QObject {
    Q_OBJECT
public:
    Log calls;
public slots:
    void newFrame(qulonglong start, qulonglong end) {
        calls.push_back(std::to_string(start) + " " + std::to_string(end));
    }
};

// Takes the wrapper by value where AllSlots takes a const reference. Qt normalises both to the
// same slot signature, so either form can be matched by name.
class RawOnly : public QObject {
    Q_OBJECT
public:
    Log calls;
public slots:
    void newRFData(qov::ImageWrapper image) { calls.push_back(describe(image)); }
};

class NoSlots : public QObject {
    Q_OBJECT
public slots:
    void somethingElse() {}
};

/// Receives image wrappers through a queued connection.
class Queued : public QObject {
    Q_OBJECT
public:
    // An entry is true when the copy that arrived held null pointers, so the vectors keep both the
    // number of deliveries and their order.
    std::vector<bool> emptyImages;
    std::vector<bool> emptyInfos;
public slots:
    void image(qov::ImageWrapper image) { emptyImages.push_back(!image.images); }
    void info(qov::ProbeWrapper probe) { emptyInfos.push_back(!probe.infoMap && !probe.probe); }
};

// Lends its change signals to the PropertyQt flags of the live modes. The tests declare it before
// those properties, so it is destroyed after them.
class Modes : public QObject {
    Q_OBJECT
signals:
    void hasMChanged(bool hasM);
    void hasPWChanged(bool hasPW);
};

// Each call allocates a new set, even for the same count. A test that needs a repeat has to keep
// one set and send that again.
cine::ImageSet makeSet(std::size_t count) {
    return std::make_shared<const std::vector<Image>>(count, Image(nullptr, 0, 0, 0, nullptr));
}

// The map has a single entry, so the given type alone decides whether the description reads as M
// or PW.
cine::InfoPtr spectrumMap(DataType type) {
    ImageInfo info;
    info.type = type;
    return InfoMap::make({{7u, info}});
}

// Describes B data only. Sent on the spectrum channel, it stands for a description without a
// spectrum.
cine::InfoPtr bMap() {
    ImageInfo info;
    info.type = DataType::bPreScan;
    return InfoMap::make({{1u, info}});
}

// The fakes index their signals per context by the plain integer value of ContextType.
constexpr int bColor = static_cast<int>(ContextType::bColor);
constexpr int spectrum = static_cast<int>(ContextType::spectrum);
constexpr int vibro = static_cast<int>(ContextType::vibro);

struct Hub : ::testing::Test {
    Hub() { queue = FunctionQueue::create(&target); }

    // Called by each test rather than by the constructor, so that a test can choose a hub without
    // a live interface, which then gets a null pointer.
    void make(bool withLive = true) {
        hub = std::make_unique<ScanningMain>(
            queue,
            [this](const ScanningMain::ProbeSlot& slot) { return probeSignal.connect(slot); },
            withLive ? &live : nullptr, replay);
    }

    /// Delivers what the sources posted.
    static void deliver() { test::drainEvents(); }

    QObject target;
    std::shared_ptr<FunctionQueue> queue;
    test::FakeLive live;
    test::FakeReplay replay;
    boost::signals2::signal<void(const std::shared_ptr<const Probe>&)> probeSignal;
    // Declared last and so destroyed first, while the queue, the fakes and the probe signal it was
    // built on still exist.
    std::unique_ptr<ScanningMain> hub;
};

TEST_F(Hub, AListenerGetsTheCurrentValuesThenFollows) {
    make();
    // A single probe signal shows up in both info wrappers below, including the spectrum one,
    // which has no description yet.
    probeSignal(std::make_shared<const Probe>());
    replay.info[bColor](bMap());
    live.images[bColor](makeSet(2));
    replay.frame(cine::Frame(10, 20));
    cine::Playback playing;
    playing.playing = true;
    replay.playbackSignal(playing);
    deliver();

    AllSlots listener;
    // Values never set are sent as well, as empty or zero. Raw data is the exception: no "rf"
    // entry appears until a raw set arrives.
    hub->newImageListener(&listener);
    EXPECT_EQ(listener.calls,
              (Log{"bColorInfo info probe", "spectrumInfo none probe", "image 2 images",
                   "spectrum empty", "frame 10 20", "vibro empty", "frozen 0", "playback 1"}));
    listener.calls.clear();

    live.images[vibro](makeSet(1));
    live.raw(makeSet(3));
    // Freezing also drops the live vibro set, and the frozen state is announced before the empty
    // set.
    live.frozenSignal(true);
    deliver();
    EXPECT_EQ(listener.calls, (Log{"vibro 1 images", "rf 3 images", "frozen 1", "vibro empty"}));
}

TEST_F(Hub, ListenersWithOneSlotAreAttachedAndOnesWithNoneRefused) {
    make();
    replay.frame(cine::Frame(5, 6));
    deliver();
    FrameOnly frames;
    hub->newImageListener(&frames);
    RawOnly raw;
    hub->newImageListener(&raw);
    EXPECT_EQ(frames.calls, Log{"5 6"});
    EXPECT_TRUE(raw.calls.empty());

    // Equal to the frame already held, so it is not sent again; only 7 9 is added. The null raw
    // set below is still passed on and reads "empty".
    replay.frame(cine::Frame(5, 6));
    replay.frame(cine::Frame(7, 9));
    live.raw(nullptr);
    deliver();
    EXPECT_EQ(frames.calls, (Log{"5 6", "7 9"}));
    EXPECT_EQ(raw.calls, Log{"empty"});

    NoSlots none;
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared too. The
    // class name comes from the meta object, as the message must name the actual listener.
    try {
        hub->newImageListener(&none);
        FAIL() << "a listener without slots was accepted";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string("Connecting to 'qov::ScanningMain' signals failed because the "
                              "object '") +
                      none.metaObject()->className() + "' contains none of the required slots");
    }
}

TEST_F(Hub, RepeatsAreSuppressed) {
    make();
    QSignalSpy images(hub.get(), &ScanningMain::imageChanged);
    QSignalSpy playbacks(hub.get(), &ScanningMain::playbackChanged);
    const cine::ImageSet set = makeSet(1);
    live.images[bColor](set);
    // The same set from the other source is no change, so imageChanged fires once. The playback
    // fires twice: for start 4 and for end 9, but not for the repeat between them.
    replay.images[bColor](set);
    cine::Playback playback;
    playback.start = 4;
    replay.playbackSignal(playback);
    replay.playbackSignal(playback);
    playback.end = 9;
    replay.playbackSignal(playback);
    deliver();
    EXPECT_EQ(images.size(), 1);
    EXPECT_EQ(playbacks.size(), 2);
}

TEST_F(Hub, FreezingAndUnfreezingClearTheSpectrumButUnfreezingKeepsTheViewUntilTheNextSet) {
    make();
    AllSlots listener;
    hub->newImageListener(&listener);
    const cine::ImageSet b = makeSet(1);
    live.images[bColor](b);
    live.images[spectrum](makeSet(2));
    deliver();
    listener.calls.clear();

    // The three posted calls run in order within one deliver(). Each switch empties the spectrum,
    // while the set sent between them is still shown. No "image empty" appears, so the B/Color
    // view stays up throughout.
    live.frozenSignal(true);
    live.images[spectrum](makeSet(2));
    live.frozenSignal(false);
    deliver();
    EXPECT_EQ(listener.calls, (Log{"frozen 1", "spectrum empty", "spectrum 2 images", "frozen 0",
                                   "spectrum empty"}));
    listener.calls.clear();
    // The B/Color set was forgotten silently, so even the same set shows again.
    live.images[bColor](b);
    deliver();
    EXPECT_EQ(listener.calls, Log{"image 1 images"});
}

TEST_F(Hub, AFrozenCineThatPublishesNoFrameEmptiesTheViewAndNothingElseDoes) {
    make();
    AllSlots listener;
    hub->newImageListener(&listener);
    live.images[bColor](makeSet(1));
    deliver();
    listener.calls.clear();
    // Sends the index of the last frame with the list: a count of 2 gives index 1, and a count of
    // 0 gives index -1 with an empty, non-null list.
    const auto publish = [this](std::size_t count) {
        replay.frames(static_cast<int>(count) - 1,
                      std::make_shared<const std::vector<cine::Frame>>(count, cine::Frame(1, 2)));
    };

    // Frozen over frames, then live: the view keeps its image until the next live set, and a
    // late list heard while live changes nothing.
    live.frozenSignal(true);
    publish(2);
    live.frozenSignal(false);
    publish(0);
    deliver();
    EXPECT_EQ(listener.calls, (Log{"frozen 1", "frozen 0"}));
    listener.calls.clear();

    // Frozen again before a live set landed: the cine holds nothing, so the view shows nothing,
    // though the hub had already let the image go.
    live.frozenSignal(true);
    publish(0);
    publish(0);
    deliver();
    EXPECT_EQ(listener.calls, (Log{"frozen 1", "image empty"}));
    listener.calls.clear();

    // A replayed image, then the frozen cine emptied (a new exam): the view empties with it.
    replay.images[bColor](makeSet(1));
    // Gives the hub a frame to lose. That is why emptying the cine now reports "frame 0 0" as
    // well, which the step before did not.
    replay.frame(cine::Frame(1, 2));
    publish(0);
    deliver();
    EXPECT_EQ(listener.calls, (Log{"image 1 images", "frame 1 2", "image empty", "frame 0 0"}));
}

TEST_F(Hub, ADescriptionWithoutSpectrumClearsTheLiveSpectrumOnly) {
    make();
    AllSlots listener;
    hub->newImageListener(&listener);
    // Nothing has been delivered yet when the listener is attached, so the expected log opens with
    // eight default values. Only its last three entries come from these two signals.
    live.images[spectrum](makeSet(1));
    replay.info[spectrum](bMap());
    deliver();
    EXPECT_EQ(listener.calls,
              (Log{"bColorInfo none", "spectrumInfo none", "image empty", "spectrum empty",
                   "frame 0 0", "vibro empty", "frozen 0", "playback 0", "spectrum 1 images",
                   "spectrum empty", "spectrumInfo info"}));

    // The flag is set along with the signal so that the fake's stored state and its announcement
    // agree. While frozen, the replayed spectrum survives the same kind of description: no
    // "spectrum empty" comes between the last two entries.
    live.frozen = true;
    live.frozenSignal(true);
    replay.images[spectrum](makeSet(1));
    replay.info[spectrum](bMap());
    deliver();
    EXPECT_EQ(listener.calls.back(), "spectrumInfo info");
    EXPECT_EQ(listener.calls.at(listener.calls.size() - 2), "spectrum 1 images");
}

TEST_F(Hub, SpectrumIsMFollowsTheDescriptionOrElseTheLiveModes) {
    // The columns live and frozen hold the expected spectrumIsM() in each state, with M on and PW
    // off as live modes. A description decides in both states; without one the live modes count,
    // but only while imaging is live, hence true and then false in the first case.
    struct Case {
        const char* name;
        cine::InfoPtr description;
        bool live;
        bool frozen;
    };
    const std::vector<Case> cases{
        {"no description", nullptr, true, false},
        {"PW description", spectrumMap(DataType::pwSpectrum), false, false},
        {"M description", spectrumMap(DataType::mPreScan), true, true},
    };
    for (const Case& c : cases) {
        make();
        Modes modes;
        const PropertyQt<bool> hasM(&modes, &Modes::hasMChanged, true);
        const PropertyQt<bool> hasPW(&modes, &Modes::hasPWChanged, false);
        hub->connectLiveModes(hasM, hasPW);
        replay.info[spectrum](c.description);
        deliver();
        EXPECT_EQ(hub->spectrumIsM(), c.live) << c.name;
        EXPECT_TRUE(hub->spectrumOn()) << c.name;
        live.frozenSignal(true);
        deliver();
        EXPECT_EQ(hub->spectrumIsM(), c.frozen) << c.name;
        live.frozenSignal(false);
        deliver();
        // Destroys the hub before the properties and modes it is connected to leave scope at the
        // end of the pass.
        hub.reset();
    }
}

TEST_F(Hub, TheLiveModesReachTheHubThroughTheirProperties) {
    make();
    Modes modes;
    PropertyQt<bool> hasM(&modes, &Modes::hasMChanged, false);
    PropertyQt<bool> hasPW(&modes, &Modes::hasPWChanged, false);
    QSignalSpy isM(hub.get(), &ScanningMain::spectrumIsMChanged);
    hub->connectLiveModes(hasM, hasPW);
    EXPECT_FALSE(hub->spectrumOn());
    // Takes effect without deliver(): changes of the mode properties do not go through the queue.
    hasM.set(true);
    EXPECT_TRUE(hub->spectrumOn());
    EXPECT_TRUE(hub->spectrumIsM());
    // With both modes on the spectrum no longer counts as M, which is the second of the two
    // changes counted below.
    hasPW.set(true);
    EXPECT_FALSE(hub->spectrumIsM());
    EXPECT_EQ(isM.size(), 2);
}

TEST_F(Hub, WithoutALiveInterfaceTheHubStartsFrozenAndFollowsTheCine) {
    make(false);
    EXPECT_TRUE(hub->frozen());
    EXPECT_FALSE(live.raw.num_slots());
    EXPECT_FALSE(hub->spectrumOn());
    replay.hasSpectrum(true);
    deliver();
    EXPECT_TRUE(hub->spectrumOn());
    // Either the cine's flag or a description with a spectrum keeps the spectrum on, so it goes
    // off only once the description is taken away too.
    replay.hasSpectrum(false);
    replay.info[spectrum](spectrumMap(DataType::pwSpectrum));
    deliver();
    EXPECT_TRUE(hub->spectrumOn());
    replay.info[spectrum](nullptr);
    deliver();
    EXPECT_FALSE(hub->spectrumOn());
}

TEST_F(Hub, ClearingEmitsOnlyForWhatIsHeld) {
    make();
    AllSlots listener;
    hub->newImageListener(&listener);
    listener.calls.clear();
    hub->clearImages();
    EXPECT_TRUE(listener.calls.empty());

    live.images[vibro](makeSet(1));
    replay.frame(cine::Frame(1, 2));
    deliver();
    listener.calls.clear();
    hub->clearImages();
    // Unlike clearImages(), this reports both descriptions even though the test never supplied
    // one.
    hub->clearInfo();
    EXPECT_EQ(listener.calls,
              (Log{"vibro empty", "frame 0 0", "bColorInfo none", "spectrumInfo none"}));
}

TEST_F(Hub, EmptyWrappersCrossAQueuedConnection) {
    make();
    Queued receiver;
    // A queued connection copies its arguments into an event, so Qt has to know the wrapper as a
    // meta type under the name written in the signature.
    QObject::connect(hub.get(), SIGNAL(imageChanged(qov::ImageWrapper)), &receiver,
                     SLOT(image(qov::ImageWrapper)), Qt::QueuedConnection);
    QObject::connect(hub.get(), SIGNAL(bColorInfoChanged(qov::ProbeWrapper)), &receiver,
                     SLOT(info(qov::ProbeWrapper)), Qt::QueuedConnection);
    live.images[bColor](makeSet(1));
    deliver();
    hub->clearImages();
    hub->clearInfo();
    // The clearing calls have emitted by now, but the queued slots run only when the events are
    // drained.
    deliver();
    EXPECT_EQ(receiver.emptyImages, (std::vector<bool>{false, true}));
    EXPECT_EQ(receiver.emptyInfos, std::vector<bool>{true});
}

TEST_F(Hub, PostedCallsFindADestroyedHubGone) {
    make();
    live.images[bColor](makeSet(1));
    // Destroys the hub between the post and its delivery. The pending call must then find nothing
    // to act on, and the hub's slot on the fake must be gone.
    hub.reset();
    deliver();
    EXPECT_EQ(live.images[bColor].num_slots(), 0u);
}

} // namespace qov::hubtest

#include "ScanningMainTest.moc"
