/*
 * Drives the connection controller through a fake interface that records the calls and finishes
 * none of them by itself. A test waits until the controller has made a call, then completes it
 * with an outcome of its choice on another thread, and runs the event loop until the controller
 * has reacted. The record is shared between the fake and the test, so it outlives the controller
 * and old completions can still be called. In this way the tests cover retries, changes of target,
 * the application's state, late answers, notifications and destruction.
 */
#include "gui/scanning/ConnectTCP.h"

#include "core/testsupport/WaitUntil.h"
#include "core/thread/FunctionQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov {
namespace {

using driver::Error;
using driver::ErrorType;
using Optional = boost::optional<Error>;

/// What the fake interface records and the signals it fires; shared with the test, and
/// alive after the controller (and the fake) are gone.
struct Peer {
    // The arguments of one connect call, with its completion kept so that the test decides when
    // and how the attempt ends.
    struct Attempt {
        std::string host;
        std::uint16_t port;
        std::int64_t networkID;
        std::chrono::milliseconds timeout;
        ConnectInterface::ConnectCompletion completion;
    };

    // Guards the recorded calls and completions, which the fake writes and the test polls.
    std::mutex mutex;
    std::vector<Attempt> attempts;
    std::vector<ConnectInterface::Completion> disconnects;
    std::vector<std::string> keyCall;
    ConnectInterface::Completion keyCompletion;

    // The signals belong to this record and not to the fake, so a test can still fire them, and
    // count their slots, after the controller is destroyed.
    boost::signals2::signal<void()> lost;
    boost::signals2::signal<void(const ShutdownInfo&)> shutdown;
    boost::signals2::signal<void()> grabbed;
    boost::signals2::signal<void(const std::string&)> debug;
    boost::signals2::signal<void(const ButtonInfo&)> button;
    boost::signals2::signal<void(const driver::UserFunction&)> userFunction;

    std::size_t attemptCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return attempts.size();
    }
    std::size_t disconnectCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return disconnects.size();
    }
    // Returns a copy, so the completion can be called with the mutex free; a controller that
    // answers by calling the fake again would otherwise block on it. An index with no attempt
    // throws.
    Attempt attempt(std::size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return attempts.at(i);
    }
    /// Runs on a thread of the interface's own, as a real one would.
    static void onThread(const std::function<void()>& f) { std::thread(f).join(); }
    void completeConnect(std::size_t i, Optional error) {
        // The completion stays in the record, so one attempt can be completed more than once. The
        // tests use this to produce late and repeated answers.
        const auto completion = attempt(i).completion;
        onThread([&] { completion(error, 0); });
    }
    void completeDisconnect(std::size_t i, Optional error) {
        ConnectInterface::Completion completion;
        {
            // The lock covers just the copy, for the same reason as in attempt().
            std::lock_guard<std::mutex> lock(mutex);
            completion = disconnects.at(i);
        }
        onThread([&] { completion(error); });
    }
};

class FakeConnection : public ConnectInterface {
public:
    explicit FakeConnection(std::shared_ptr<Peer> peer) : peer_(std::move(peer)) {}
    void connect(const std::string& host, std::uint16_t port, std::int64_t networkID,
                 std::chrono::milliseconds timeout, ConnectCompletion completion) override {
        std::lock_guard<std::mutex> lock(peer_->mutex);
        peer_->attempts.push_back({host, port, networkID, timeout, std::move(completion)});
    }
    void disconnect(Completion completion) override {
        std::lock_guard<std::mutex> lock(peer_->mutex);
        peer_->disconnects.push_back(std::move(completion));
    }
    void setPrivateKey(const std::string& key, const std::string& certificate,
                       const std::string& passPhrase, Completion completion) override {
        std::lock_guard<std::mutex> lock(peer_->mutex);
        // A second call would replace the first, as one set of credentials is all that is kept.
        peer_->keyCall = {key, certificate, passPhrase};
        peer_->keyCompletion = std::move(completion);
    }
    boost::signals2::signal<void()>& connectionLostSignal() override { return peer_->lost; }
    boost::signals2::signal<void(const ShutdownInfo&)>& shutdownSignal() override {
        return peer_->shutdown;
    }
    boost::signals2::signal<void()>& probeGrabbedSignal() override { return peer_->grabbed; }
    boost::signals2::signal<void(const std::string&)>& debugMessageSignal() override {
        return peer_->debug;
    }
    boost::signals2::signal<void(const ButtonInfo&)>& buttonSignal() override {
        return peer_->button;
    }
    boost::signals2::signal<void(const driver::UserFunction&)>& userFunctionSignal() override {
        return peer_->userFunction;
    }

private:
    std::shared_ptr<Peer> peer_;
};

// Gives the state property below a change signal to listen to. Being a Q_OBJECT defined in a
// source file, it needs the generated moc file included at the end.
class StateSource : public QObject {
    Q_OBJECT
signals:
    void stateChanged(Qt::ApplicationState state);
};

/// Runs the event loop until `done` holds; the bound only guards against hanging.
template <class Done>
bool runUntil(Done&& done) {
    // Handles events in short rounds of at most about 5 ms and checks the condition before each.
    // After 10 seconds it gives up and returns false, so the caller's assertion fails instead of
    // the test hanging.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Builds the controller in the constructor body, when the members it is given already exist, and
// counts its signals for the tests.
struct Connection : ::testing::Test {
    Connection() {
        controller = std::make_unique<ConnectTCP>(std::make_unique<FakeConnection>(peer),
                                                  FunctionQueue::create(&target), state, nullptr,
                                                  ConnectIntervals{20, 30});
        QObject::connect(controller.get(), &ConnectTCP::onError,
                         [this](const QString& text) { errors.push_back(text.toStdString()); });
        QObject::connect(controller.get(), &ConnectTCP::connected, [this] { ++connects; });
        QObject::connect(controller.get(), &ConnectTCP::connectFailed, [this] { ++failures; });
    }

    bool connectedNow() { return controller->isConnected().get(); }

    /// Connects to `ip` through the first attempt it makes.
    void establish(const QString& ip) {
        // The count before the call is also the index of the attempt to come, so this works after
        // earlier attempts too.
        const std::size_t before = peer->attemptCount();
        controller->connectTo(ip, 5000, 7);
        ASSERT_TRUE(runUntil([&] { return peer->attemptCount() == before + 1; }));
        peer->completeConnect(before, boost::none);
        ASSERT_TRUE(runUntil([&] { return connectedNow(); }));
    }

    QObject target;
    std::shared_ptr<Peer> peer = std::make_shared<Peer>();
    StateSource source;
    // Starts as active; a test changes it to hold back new attempts.
    PropertyQt<Qt::ApplicationState> state{&source, &StateSource::stateChanged,
                                           Qt::ApplicationActive};
    // Declared after the queue's target, the peer and the state, so it is destroyed before them.
    std::unique_ptr<ConnectTCP> controller;
    std::vector<std::string> errors;
    int connects = 0;
    int failures = 0;
};

// The time-out starts at 3000 ms and grows by 3000 after each attempt that timed out, giving 3000,
// 6000 and 9000. The refused third attempt leaves it at 9000 for the fourth, which succeeds.
TEST_F(Connection, RetriesWithATimeOutThatGrowsAfterEachTimeOut) {
    QSignalSpy changed(controller.get(), &ConnectTCP::probeIPChanged);
    controller->connectTo("10.0.0.2", 5000, 7);
    controller->connectTo("10.0.0.2", 5000, 7);
    EXPECT_EQ(changed.count(), 1) << "the same target is no change";

    // Each entry pairs the outcome given to an attempt with the time-out that same attempt must
    // have been started with; boost::none means success.
    const std::vector<std::pair<Optional, int>> outcomes = {
        {Error(ErrorType::timeout, "slow"), 3000},
        {Error(ErrorType::timeout, "slow"), 6000},
        {Error(ErrorType::failed, "refused"), 9000},
        {boost::none, 9000}};
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        // Nothing asks for the next attempt: after a failure the controller starts it by itself,
        // and the test just runs the loop until it appears.
        ASSERT_TRUE(runUntil([&] { return peer->attemptCount() == i + 1; })) << i;
        const auto attempt = peer->attempt(i);
        EXPECT_EQ(attempt.host, "10.0.0.2");
        EXPECT_EQ(attempt.networkID, 7);
        EXPECT_EQ(attempt.timeout.count(), outcomes[i].second) << i;
        peer->completeConnect(i, outcomes[i].first);
    }
    ASSERT_TRUE(runUntil([&] { return connectedNow(); }));
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(connects, 1);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Failed to connect to probe at 10.0.0.2:5000 (networkID 7): Operation "
                         "timed out (slow)");
    // The target keeps the time-out in seconds, while the interface was given 9000 ms.
    EXPECT_EQ(controller->currentTarget().timeout, 9);

    // A lost connection waits, then connects again.
    Peer::onThread([&] { peer->lost(); });
    // Four attempts were made above, so the fifth is the reconnection.
    ASSERT_TRUE(runUntil([&] { return peer->attemptCount() == 5; }));
    EXPECT_FALSE(connectedNow());
}

TEST_F(Connection, ATargetChangeDisconnectsThenConnectsToTheNewTarget) {
    establish("10.0.0.2");
    QSignalSpy changed(controller.get(), &ConnectTCP::probeIPChanged);
    controller->connectTo("10.0.0.3", 5000, 7);
    ASSERT_EQ(changed.count(), 1);
    ASSERT_TRUE(runUntil([&] { return peer->disconnectCount() == 1; }));
    EXPECT_EQ(peer->attemptCount(), 1u) << "no attempt before the disconnect completes";
    // The disconnect fails here on purpose: the error is reported, but the controller still goes
    // on to the new target.
    peer->completeDisconnect(0, Error(ErrorType::failed, "gone"));
    ASSERT_TRUE(runUntil([&] { return peer->attemptCount() == 2; }));
    EXPECT_EQ(peer->attempt(1).host, "10.0.0.3");
    EXPECT_EQ(errors.back(), "Failed to disconnect from scanner: Operation failed (gone)");

    // An empty target takes the connection down and stays idle.
    peer->completeConnect(1, boost::none);
    ASSERT_TRUE(runUntil([&] { return connectedNow(); }));
    controller->connectTo(QString(), 0, 0);
    ASSERT_TRUE(runUntil([&] { return peer->disconnectCount() == 2; }));
    peer->completeDisconnect(1, boost::none);
    ASSERT_TRUE(runUntil([&] { return !connectedNow(); }));
    // One more round of events, so that an attempt posted by mistake would show in the count
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(peer->attemptCount(), 2u);
}

TEST_F(Connection, TheBackgroundStopsNewAttemptsOnly) {
    establish("10.0.0.2");
    state.set(Qt::ApplicationInactive);
    QCoreApplication::processEvents();
    EXPECT_TRUE(connectedNow()) << "an established connection stays";

    // While inactive the old connection is still taken down for the new target, but the attempt
    // that would follow is held back.
    controller->connectTo("10.0.0.3", 5000, 7);
    ASSERT_TRUE(runUntil([&] { return peer->disconnectCount() == 1; }));
    peer->completeDisconnect(0, boost::none);
    ASSERT_TRUE(runUntil([&] { return !connectedNow(); }));
    // An absent attempt cannot be waited for, so several rounds of events give it the chance to
    // appear.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(peer->attemptCount(), 1u);
    // Becoming active is enough to start the held attempt, with no new connectTo call.
    state.set(Qt::ApplicationActive);
    ASSERT_TRUE(runUntil([&] { return peer->attemptCount() == 2; }));
}

TEST_F(Connection, ASupersededAttemptReportsNothingAndLeavesTheNewerOneRunning) {
    controller->connectTo("10.0.0.2", 5000, 7);
    ASSERT_TRUE(runUntil([&] { return peer->attemptCount() == 1; }));
    controller->connectTo("10.0.0.3", 5000, 7);
    ASSERT_TRUE(runUntil([&] { return peer->attemptCount() == 2; }));
    // The replaced attempt is answered twice, as cancelled and then as a success. Neither may
    // count as a failure or a connection, nor lead to a disconnect that would hit the newer
    // attempt.
    peer->completeConnect(0, Error(ErrorType::cancelled, ""));
    peer->completeConnect(0, boost::none);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(failures + connects, 0);
    EXPECT_EQ(peer->disconnectCount(), 0u) << "not while the newer attempt runs";
    peer->completeConnect(1, boost::none);
    ASSERT_TRUE(runUntil([&] { return connectedNow(); }));
    EXPECT_EQ(controller->currentTarget().ip, "10.0.0.3");

    // A late success for a target no longer wanted, arriving while idle, is disconnected.
    controller->connectTo(QString(), 0, 0);
    ASSERT_TRUE(runUntil([&] { return peer->disconnectCount() == 1; }));
    peer->completeDisconnect(0, boost::none);
    ASSERT_TRUE(runUntil([&] { return !connectedNow(); }));
    // Calls the finished attempt's completion again to produce the late success. The second
    // disconnect shows that it was noticed, and the count of connections stays at 1.
    peer->completeConnect(1, boost::none);
    ASSERT_TRUE(runUntil([&] { return peer->disconnectCount() == 2; }));
    EXPECT_EQ(connects, 1);
}

TEST_F(Connection, NotificationsArriveOnTheGuiThreadWithTheirArrivalTime) {
    QSignalSpy grabbed(controller.get(), &ConnectTCP::probeGrabbed);
    std::vector<QDateTime> received;
    std::vector<Qt::HANDLE> threads;
    QObject::connect(controller.get(), &ConnectTCP::onProbePoweringDown,
                     [&](const ShutdownInfo& info, const QDateTime& time) {
                         // The slot runs later, on the loop's thread, and must see both the
                         // report's content and the time at which it came in.
                         EXPECT_EQ(info.seconds, 12);
                         received.push_back(time);
                         threads.push_back(QThread::currentThreadId());
                     });
    std::string debugText;
    QObject::connect(controller.get(), &ConnectTCP::onDebugMessage,
                     [&](const std::string& text) { debugText = text; });

    QDateTime fired;
    Peer::onThread([&] {
        ShutdownInfo info;
        info.seconds = 12;
        peer->shutdown(info);
        peer->grabbed();
        peer->debug("hello");
        // Read after the three signals on the same thread, so it is an upper limit for their
        // arrival times.
        fired = QDateTime::currentDateTime();
    });
    // The clock moves past the firing before the posted emissions run: a time taken at
    // emission would be later than `fired`.
    ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentDateTime() > fired; }));
    ASSERT_TRUE(runUntil([&] { return !received.empty() && grabbed.count() == 1; }));
    EXPECT_LE(received[0], fired);
    // The signals were fired on another thread, so an equal thread here shows that they were
    // handed over before being emitted.
    EXPECT_EQ(threads[0], QThread::currentThreadId());
    EXPECT_EQ(debugText, "hello");
}

TEST_F(Connection, CredentialsArePassedOnAndAFailureIsReportedWithoutThePassPhrase) {
    // The length is given because the pass phrase contains a zero byte, at which a plain C string
    // would end.
    controller->sslInitialized("key.pem", "cert.pem", QByteArray("p\0w", 3));
    std::vector<std::string> call;
    ConnectInterface::Completion completion;
    {
        // No loop is run first: the call must have reached the interface by the time
        // sslInitialized returns.
        std::lock_guard<std::mutex> lock(peer->mutex);
        call = peer->keyCall;
        completion = peer->keyCompletion;
    }
    ASSERT_EQ(call.size(), 3u);
    EXPECT_EQ(call[2], std::string("p\0w", 3)) << "the bytes as they are";
    Peer::onThread([&] { completion(Error(ErrorType::failed, "bad key")); });
    ASSERT_TRUE(runUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0], "Failed to set private key path: Operation failed (bad key)");
}

// With the attempt still open, the controller and its fake are destroyed. Calling the old
// completion and firing the signals must then be harmless, and no slot may remain on the lost
// signal.
TEST_F(Connection, NothingHappensAfterDestruction) {
    controller->connectTo("10.0.0.2", 5000, 7);
    ASSERT_TRUE(runUntil([&] { return peer->attemptCount() == 1; }));
    controller.reset();
    peer->completeConnect(0, boost::none);
    Peer::onThread([&] {
        peer->lost();
        peer->grabbed();
    });
    // Runs whatever may still have been posted, so that a late connected signal would be counted.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(peer->lost.num_slots(), 0u);
}

} // namespace
} // namespace qov

#include "ConnectTCPTest.moc"
