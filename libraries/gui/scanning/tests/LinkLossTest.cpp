/*
 * Drives a link loss watcher and a real cine through changes of link, chosen scanner and
 * application state. `Session` wires them so that a loss passes through the gate and freezes the
 * cine. One test replays a table of steps, each case on a fresh session, and compares the losses
 * told with the freezes made; the other checks that a loss ends a running recording with the
 * images already held.
 */
#include "gui/scanning/LinkLoss.h"

#include "gui/scanning/CineFreeze.h"

#include "core/cine/Cine.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/WaitUntil.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

namespace qov {
namespace {

// Gives the session's two properties the change signals they are bound to. As the class is
// declared in a source file, the moc output has to be included at the end of that file.
class LinkSource : public QObject {
    Q_OBJECT
signals:
    void connectedChanged(bool connected);
    void stateChanged(Qt::ApplicationState state);
};

/// A loss watcher that freezes a real cine through the gate, as the application wires it,
/// with the connected state, the application state and the chosen scanner in the test's hands.
struct Session {
    explicit Session(const QString& chosen, bool connectedAtStart = false)
        : connected(&source, &LinkSource::connectedChanged, connectedAtStart),
          loss(connected, state, chosen) {
        // The signal also reports unfreezing, which adds 0.
        cine.frozenSignal().connect([this](bool frozen) { freezes += frozen ? 1 : 0; });
        // Connected in the constructor and therefore ahead of any connection a test adds: Qt calls
        // directly connected slots in the order they were connected.
        QObject::connect(&loss, &LinkLoss::lost, &gate, &CineFreeze::onLinkLost);
    }

    void up() { connected.set(true); }
    void down() { connected.set(false); }

    // The order of these members matters: the source comes before the properties bound to it, and
    // the cine before its gate.
    LinkSource source;
    PropertyQt<bool> connected;
    PropertyQt<Qt::ApplicationState> state{&source, &LinkSource::stateChanged,
                                           Qt::ApplicationActive};
    Cine cine{20, 20};
    CineFreeze gate{cine};
    // Calls that froze the cine, counted on the caller's thread.
    int freezes = 0;
    // Declared last, so it is built from finished properties and destroyed before them.
    LinkLoss loss;
};

enum class Step { up, down, chooseB, deselect, background, foreground, freeze, unfreeze };

void apply(Session& session, Step step) {
    switch (step) {
    case Step::up:
        session.up();
        break;
    case Step::down:
        session.down();
        break;
    case Step::chooseB:
        // Cases start with scanner "A" unless they say otherwise, so this is a change of scanner
        // while the link stays as it is.
        session.loss.onChosenScanner("B");
        break;
    case Step::deselect:
        session.loss.onChosenScanner("");
        break;
    case Step::background:
        // Suspended is the one background state tried here.
        session.state.set(Qt::ApplicationSuspended);
        break;
    case Step::foreground:
        session.state.set(Qt::ApplicationActive);
        break;
    case Step::freeze:
        session.cine.setFrozen(true);
        break;
    case Step::unfreeze:
        session.cine.setFrozen(false);
        break;
    }
}

TEST(LinkLoss, OnlyADropOfTheChosenScannerInTheForegroundIsALoss) {
    using S = Step;
    // The last two members have defaults, so that a row names them only when it departs from
    // scanner "A" and a link that starts down.
    struct Case {
        const char* name;
        struct {
            int losses;
            bool frozen;
            int freezes; // calls that froze the cine
        } expected;
        std::vector<Step> steps;
        QString chosen = "A";
        bool connectedAtStart = false;
    };
    // Two rows traced. After a change to B, the first drop is not a loss, as that link came up
    // under A; the link then comes up under B and its drop counts, giving 1. When the user froze
    // first, the drop is still 1 loss, but the single freeze counted is the user's own, because
    // the cine was already frozen.
    const std::vector<Case> cases{
        {"the link drops", {1, true, 1}, {S::up, S::down}},
        {"up when watched, then drops", {1, true, 1}, {S::down}, "A", true},
        {"another scanner chosen before the drop", {0, false, 0}, {S::up, S::chooseB, S::down}},
        {"the scanner deselected before the drop", {0, false, 0}, {S::up, S::deselect, S::down}},
        {"no scanner chosen", {0, false, 0}, {S::up, S::down}, ""},
        {"in the background", {0, false, 0}, {S::up, S::background, S::down}},
        {"back in the foreground before the drop",
         {1, true, 1},
         {S::up, S::background, S::foreground, S::down}},
        {"the new scanner's link drops after a change",
         {1, true, 1},
         {S::up, S::chooseB, S::down, S::up, S::down}},
        {"the link comes back, is unfrozen and drops again",
         {2, true, 2},
         {S::up, S::down, S::unfreeze, S::up, S::down}},
        {"the user froze before the drop", {1, true, 1}, {S::up, S::freeze, S::down}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(c.chosen, c.connectedAtStart);
        QSignalSpy lost(&session.loss, &LinkLoss::lost);
        // Takes one entry for each loss, so two losses must give two times true.
        std::vector<bool> frozenWhenLost;
        // After the gate's own connection: what the loss's hearers see.
        QObject::connect(&session.loss, &LinkLoss::lost,
                         [&] { frozenWhenLost.push_back(session.cine.isFrozen()); });
        for (const Step step : c.steps) {
            apply(session, step);
        }
        EXPECT_EQ(lost.count(), c.expected.losses);
        EXPECT_EQ(session.cine.isFrozen(), c.expected.frozen);
        EXPECT_EQ(session.freezes, c.expected.freezes);
        EXPECT_EQ(frozenWhenLost, std::vector<bool>(c.expected.losses, true))
            << "the cine is frozen by the time the loss is told";
    }
}

TEST(LinkLoss, ARecordingEndsWithTheFramesBeforeTheLoss) {
    using namespace cine::test;
    // Before the cine, which may still call the capture while it goes.
    std::promise<cine::ImageSet> recorded;
    // Taken from the promise before the capture starts; the promise can be fulfilled only once, so
    // a second delivery would throw.
    auto recording = recorded.get_future();
    Session session("A");
    session.up();
    session.cine.captureProspectiveCine(
        false, [&recorded](const cine::ImageSet& set) { recorded.set_value(set); }, [](int) {});
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    // The images are stamped 100, 101 and 102 s, which are the times expected at the ends of the
    // recorded set.
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto shown = image(map, 1, i, 100 * sec + i * sec, 10);
        session.cine.addImage(shown, shown);
    }
    // Requests run in order on the cine thread: once this answers, the images are held.
    std::promise<void> held;
    session.cine.fetchProcessed([&held](const cine::ImageSet&) { held.set_value(); });
    test::getWithin(held.get_future());
    // A wait of zero only polls. It means something because the images are known to have been
    // handled by now; earlier, it could pass merely because the cine thread was behind.
    ASSERT_EQ(recording.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "three seconds of a twenty-second recording do not end it";

    // Nothing else ends the recording: the drop is told as a loss, the gate freezes the cine, and
    // the capture delivers what it has.
    session.down();
    const cine::ImageSet set = test::getWithin(recording);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->size(), 3u);
    EXPECT_EQ(set->front().time(), 100 * sec);
    EXPECT_EQ(set->back().time(), 102 * sec);
}

} // namespace
} // namespace qov

#include "LinkLossTest.moc"
