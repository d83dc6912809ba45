/*
 * Runs real state machines in an event loop to check posted transitions, timeouts, entry logging
 * and transitions that depend on a signal's values. The tests share one pattern: build the states,
 * start the machine, wait until the expected state is active, then post or emit and wait again.
 * The waits matter because starting and stopping complete only once events are processed. Where
 * something must not happen, pending events are drained before the check, so a late step would be
 * seen.
 */
#include "core/qt/StateMachine.h"
#include "core/log/Hub.h"
#include "core/qt/SignalValueTransition.h"

#include "TestObjects.h"
#include "core/testsupport/EventLoop.h"

#include <QFinalState>
#include <QState>
#include <QStateMachine>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::statemachine {
namespace {

using test::Owner;
using test::processUntil;

// Records the names of watched states in the order they are entered, which shows passing visits
// that the final configuration no longer does.
struct Entries {
    std::vector<std::string> names;

    void watch(QState* state, const char* name) {
        // The connection captures `this` and has no context object, so no watched state may be
        // entered once this object is gone.
        QObject::connect(state, &QState::entered, [this, name] { names.emplace_back(name); });
    }
};

TEST(StateMachine, AnAutoEventStepsOnlyFromItsActiveSource) {
    QStateMachine machine;
    auto* s = new QState(&machine);
    auto* t = new QState(&machine);
    auto* u = new QState(&machine);
    new AutoTransition(s, t);
    new AutoTransition(t, u);
    machine.setInitialState(s);
    Entries entries;
    entries.watch(s, "S");
    entries.watch(t, "T");
    entries.watch(u, "U");
    machine.start();
    // The machine refuses posted events until it runs, so the first one has to wait for S to be
    // active.
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(s); }));

    machine.postEvent(new AutoEvent(s, u)); // no transition with this pair
    machine.postEvent(new AutoEvent(s, t));
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(t); }));
    // Posted events are taken in order: this one finds T active and is dropped, then the next one
    // leads from T to U.
    machine.postEvent(new AutoEvent(s, t)); // S is no longer active
    machine.postEvent(new AutoEvent(t, u));
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(u); }));
    EXPECT_EQ(entries.names, (std::vector<std::string>{"S", "T", "U"}));
}

TEST(StateMachine, ATimeoutStepsOnWhileItsSourceIsActiveOnly) {
    QStateMachine machine;
    auto* waiting = new QState(&machine);
    auto* timedOut = new QState(&machine);
    auto* left = new QState(&machine);
    auto* elsewhere = new QState(&machine);
    QTimer* timer = timeout(waiting, timedOut, 10);
    timeout(left, timedOut, 10);
    new AutoTransition(left, elsewhere);
    // From `left` the machine steps on at once, before the timer of `left` expires.
    QObject::connect(left, &QState::entered,
                     [&] { machine.postEvent(new AutoEvent(left, elsewhere)); });
    machine.setInitialState(waiting);
    machine.start();
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(timedOut); }));
    // The timer is single-shot, so it stays idle after the expiry that caused the step.
    EXPECT_FALSE(timer->isActive());

    QStateMachine second;
    auto* first = new QState(&second);
    auto* late = new QState(&second);
    auto* away = new QState(&second);
    QTimer* lateTimer = timeout(first, late, 10);
    new AutoTransition(first, away);
    // Entering `first` both starts its timer and posts this event, so the machine is in `away`
    // well before the 10 ms are over.
    QObject::connect(first, &QState::entered,
                     [&] { second.postEvent(new AutoEvent(first, away)); });
    bool expired = false;
    QObject::connect(lateTimer, &QTimer::timeout, [&] { expired = true; });
    Entries entries;
    entries.watch(late, "late");
    second.setInitialState(first);
    second.start();
    // Waiting for `away` alone would end the test before the timer fires; the case of interest
    // needs both.
    ASSERT_TRUE(processUntil([&] { return expired && second.configuration().contains(away); }));
    // Gives the event posted on expiry the chance to be handled, so that a wrong step to `late`
    // would show below.
    test::drainEvents();
    EXPECT_TRUE(second.configuration().contains(away));
    EXPECT_TRUE(entries.names.empty()) << "the timer expired after its source was left";
}

/// Qt's messages while it lives.
struct QtMessages {
    // Keeps the handler that was installed before, for the destructor to restore, and clears the
    // shared list so that texts from an earlier instance do not count.
    QtMessages() : previous(qInstallMessageHandler(&keep)) { texts().clear(); }
    ~QtMessages() { qInstallMessageHandler(previous); }
    // Static because Qt takes a plain function pointer as handler, which carries no object; all
    // instances therefore share one list.
    static std::vector<std::string>& texts() {
        static std::vector<std::string> kept;
        return kept;
    }
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) {
        texts().push_back(text.toStdString());
    }
    QtMessageHandler previous;
};

// A stopped machine would refuse the timer's event, and the event would be lost unfreed.
TEST(StateMachine, ATimeoutThatExpiresAfterItsMachineStoppedPostsNothing) {
    QStateMachine machine;
    auto* waiting = new QState(&machine);
    auto* timedOut = new QState(&machine);
    // An hour keeps the timer from expiring during the setup; the test triggers the expiry itself
    // later.
    QTimer* timer = timeout(waiting, timedOut, 60 * 60 * 1000);
    machine.setInitialState(waiting);
    machine.start();
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(waiting); }));
    machine.stop();
    // stop() only asks the machine to stop, so the test waits until it no longer runs.
    ASSERT_TRUE(processUntil([&] { return !machine.isRunning(); }));

    QtMessages messages;
    bool expired = false;
    QObject::connect(timer, &QTimer::timeout, [&] { expired = true; });
    // Overrides the hour with 0, so the timer expires at the next pass of the event loop, now with
    // the machine stopped.
    timer->start(0);
    ASSERT_TRUE(processUntil([&] { return expired; }));
    test::drainEvents();
    // Qt writes a warning when an event is posted to a machine that is not running, so an empty
    // list shows that none was posted.
    EXPECT_EQ(messages.texts(), std::vector<std::string>());
}

TEST(StateMachine, MadeStatesLogTheirEntryAtTraceLevel) {
    std::vector<std::string> records;
    const auto connection =
        log::connect(log::Level::trace, [&](const log::Info& info, const auto& text) {
            records.push_back(std::string(info.file) + ":" + std::to_string(info.line) + " " +
                              info.function + " " + *text);
        });
    QStateMachine machine;
    QState* idle = makeState(&machine, "Idle", "../libraries/gui/x.cpp", 12, "build");
    machine.setInitialState(idle);
    machine.start();
    ASSERT_TRUE(processUntil([&] { return !records.empty(); }));
    // The record carries the file, line and function given to makeState, not those of the library,
    // and the path arrives without its leading "../".
    EXPECT_EQ(records,
              (std::vector<std::string>{"libraries/gui/x.cpp:12 build Entered state Idle"}));
}

TEST(StateMachine, WhenAPropertyTakesAValue) {
    Owner owner;
    PropertyQt<bool> connected(&owner, &Owner::flagChanged, false);
    QStateMachine machine;
    auto* offline = new QState(&machine);
    auto* online = new QState(&machine);
    when(connected, true, offline, online);
    machine.setInitialState(offline);
    machine.start();
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(offline); }));

    // The transition tests the value the signal carried, so the first emission steps to `online`.
    // The second does not lead back, because `online` has no transition out.
    connected.set(true);
    connected.set(false);
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(online); }));
}

TEST(StateMachine, WhenAndWhenNotOnASignalsValue) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {{"go", "go"}, {"stop", "other"}};
    for (const auto& c : cases) {
        Owner owner;
        QStateMachine machine;
        auto* start = new QState(&machine);
        auto* go = new QState(&machine);
        auto* other = new QState(&machine);
        when(&owner, &Owner::textChanged, QString("go"), start, go);
        whenNot(&owner, &Owner::textChanged, QString("go"), start, other);
        machine.setInitialState(start);
        machine.start();
        // A signal transition listens only while its source state is active, so a signal emitted
        // before this point would be missed.
        ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(start); }));
        emit owner.textChanged(QString(c.text));
        QState* const expected = std::string(c.expected) == "go" ? go : other;
        ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(expected); }))
            << c.text;
    }
}

TEST(StateMachine, ASignalValueTransitionTestsEveryArgument) {
    Owner owner;
    QStateMachine machine;
    auto* start = new QState(&machine);
    auto* end = new QState(&machine);
    start->addTransition(new SignalValueTransition<QString, std::int64_t>(
        &owner, QMetaMethod::fromSignal(&Owner::networkChanged),
        [](const QString& ssid, const std::int64_t& id) { return ssid == "lab" && id == 5; }, end));
    // The signal's values travel to the transition as QVariants, so the type has to be registered
    // under the name the signal's declaration uses.
    qRegisterMetaType<std::int64_t>("std::int64_t");
    machine.setInitialState(start);
    machine.start();
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(start); }));
    // Each of these two emissions gets one argument right and the other wrong, so a test that
    // looked at a single argument would let one of them through. Only ("lab", 5) satisfies both.
    emit owner.networkChanged("lab", 4);
    emit owner.networkChanged("home", 5);
    test::drainEvents();
    EXPECT_TRUE(machine.configuration().contains(start));
    emit owner.networkChanged("lab", 5);
    ASSERT_TRUE(processUntil([&] { return machine.configuration().contains(end); }));
}

} // namespace
} // namespace qov::statemachine
