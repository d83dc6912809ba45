/*
 * Exercises the automatic joining of the scanner's network against a scripted join service and
 * settable property sources. A test prepares the sources, builds the object, names the scanner's
 * network and then pumps the event loop until the expected state shows. The script records the
 * service calls and holds their completions, which a test answers from another thread. The
 * clipboard belongs to the whole application, so its contents carry over from one test to the next
 * unless something clears them.
 */
#include "gui/wifi/AutoJoin.h"

#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace qov::wifi {
namespace {

using system::AutoConnectResult;
using test::BoolSource;
using test::LogCapture;
using test::NetworkSource;
using test::processUntil;

/// What the scripted join service was asked, and the completions it holds.
struct JoinScript {
    // Must be set before the join is asked for, as the unsupported case does ahead of build().
    bool supported = true;
    // Guards calls and pending, which the service side fills while the test thread looks at them.
    std::mutex mutex;
    QStringList calls;
    // Completions stay here after being answered, so the size counts the joins asked so far: a
    // retry makes it 2.
    std::vector<std::function<void(AutoConnectResult)>> pending;

    void add(const QString& call) {
        const std::lock_guard<std::mutex> lock(mutex);
        calls << call;
    }
    /// Answers the newest join from another thread.
    void answer(AutoConnectResult result) {
        // The completion is copied out and run without the lock, so a callback that leads to
        // another service call cannot deadlock on the mutex. Joining the thread means the
        // completion has returned when answer() does. pending must not be empty, hence the
        // joinAsked() assertion in the tests that answer.
        std::function<void(AutoConnectResult)> done;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = pending.back();
        }
        std::thread([done, result] { done(result); }).join();
    }
};

// Shares the script with the test, so the recorded calls and completions survive the destruction
// of the AutoJoin that owns this service.
class FakeJoin : public system::IAutoJoin {
public:
    explicit FakeJoin(std::shared_ptr<JoinScript> script) : script_(std::move(script)) {}
    bool isSupported() override { return script_->supported; }
    void join(const QString& ssid, const QString& password,
              std::function<void(AutoConnectResult)> done) override {
        // add() takes and releases the mutex itself. The lock below must come after it, because
        // std::mutex is not recursive.
        script_->add("join " + ssid + " " + password);
        const std::lock_guard<std::mutex> lock(script_->mutex);
        script_->pending.push_back(std::move(done));
    }
    void cancel() override { script_->add("cancel"); }
    void disconnectNetwork(const QString& ssid) override { script_->add("disconnect " + ssid); }

private:
    std::shared_ptr<JoinScript> script_;
};

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

// Bundles the sources, the script and the object under test. Member order matters: queueOwner
// precedes the queue made from it, and join comes after the sources it observes, so it is
// destroyed before them.
struct Rig {
    explicit Rig(QString phoneSsid = "Clinic", bool canRead = true)
        : network(std::move(phoneSsid), 3), canRead(canRead),
          script(std::make_shared<JoinScript>()), queue(FunctionQueue::create(&queueOwner)) {}

    // Separate from the constructor so that a test can first change the sources or the script.
    // Draining the events lets the start-up settle before the test acts.
    void build(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        join = std::make_unique<AutoJoin>(
            network.value, scanning.value, worklists.value, canRead.value, tcp.value,
            std::make_unique<FakeJoin>(script), queue, nullptr, timeout);
        started = std::make_unique<QSignalSpy>(join.get(), &AutoJoin::connectionStarted);
        test::drainEvents();
    }
    // Pumps events until the service has received a join. It stays true once one was asked, so a
    // second join has to be awaited by the size of pending.
    bool joinAsked() {
        return processUntil([&] {
            const std::lock_guard<std::mutex> lock(script->mutex);
            return !script->pending.empty();
        });
    }

    NetworkSource network;
    BoolSource scanning;
    BoolSource worklists;
    BoolSource canRead;
    BoolSource tcp;
    std::shared_ptr<JoinScript> script;
    QObject queueOwner;
    std::shared_ptr<FunctionQueue> queue;
    std::unique_ptr<AutoJoin> join;
    std::unique_ptr<QSignalSpy> started;
};

TEST(AutoJoinTest, AlreadyOnTheScannersNetworkIsCorrectWithoutStartingAConnection) {
    Rig rig("DIRECT-scan");
    rig.build();
    // Capturing starts after build(), so the start-up states do not appear in the expected list.
    LogCapture states(log::Level::trace);
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
    EXPECT_TRUE(rig.join->onProbeWifi());
    ASSERT_TRUE(
        processUntil([&] { return states.texts().contains("Entered state networkCorrect"); }));
    EXPECT_EQ(states.texts(),
              (QStringList{"Entered state wifiDirect", "Entered state isNetworkCorrect",
                           "Entered state networkCorrect"}));
    EXPECT_EQ(rig.started->count(), 0);
    EXPECT_TRUE(rig.script->calls.isEmpty());
}

TEST(AutoJoinTest, JoinsPutsThePasswordOnTheClipboardAndClearsItOnArrival) {
    Rig rig;
    rig.build();
    // Known foreign text shows that the password really replaces what was there.
    QGuiApplication::clipboard()->setText("unrelated");
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
    ASSERT_TRUE(rig.joinAsked());
    EXPECT_EQ(rig.started->count(), 1);
    // A join is preceded by a cancel, which clears away any earlier request.
    EXPECT_EQ(rig.script->calls, (QStringList{"cancel", "join DIRECT-scan pw1"}));
    EXPECT_TRUE(rig.join->autoConnectInProgress());
    EXPECT_EQ(clipboardText(), "pw1");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // This MIME entry is the hint by which KDE's clipboard manager recognizes a secret and keeps
    // it out of its history.
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");

    rig.script->answer(AutoConnectResult::succeeded);
    // The service's success is not enough to finish; the phone's network must also become the
    // scanner's, and then the password leaves the clipboard.
    rig.network.value.set("DIRECT-scan", 8);
    ASSERT_TRUE(processUntil([&] { return !rig.join->autoConnectInProgress(); }));
    EXPECT_TRUE(rig.join->onProbeWifi());
    EXPECT_EQ(clipboardText(), "");
}

TEST(AutoJoinTest, ACancelledJoinFailsWarnsAndWaitsForARetry) {
    Rig rig;
    rig.build();
    LogCapture warnings(log::Level::warn);
    QSignalSpy complete(rig.join.get(), &AutoJoin::autoJoinComplete);
    QSignalSpy cancelled(rig.join.get(), &AutoJoin::userCancelled);
    QSignalSpy failed(rig.join.get(), &AutoJoin::autoConnectFailedChanged);
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
    ASSERT_TRUE(rig.joinAsked());
    rig.script->answer(AutoConnectResult::cancelled);
    ASSERT_TRUE(processUntil([&] { return failed.count() == 1; }));
    ASSERT_EQ(complete.count(), 1);
    // The completion signal carries false for a cancelled join, and the failure flag is raised as
    // well.
    EXPECT_FALSE(complete.at(0).at(0).toBool());
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toBool());
    EXPECT_EQ(warnings.texts(), QStringList{"User cancelled WiFi auto-connect to DIRECT-scan"});

    emit rig.join->retryAutoJoin();
    // The first completion is still in the list, so two entries mean that the retry reached the
    // service. The failure flag is cleared by then.
    ASSERT_TRUE(processUntil([&] { return rig.script->pending.size() == 2; }));
    EXPECT_FALSE(rig.join->autoConnectFailed());
}

TEST(AutoJoinTest, SuccessWithoutArrivalFailsAtTheTimeout) {
    Rig rig;
    // One millisecond makes the wait for the arrival expire at once, as the phone's network stays
    // "Clinic".
    rig.build(std::chrono::milliseconds(1));
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
    ASSERT_TRUE(rig.joinAsked());
    rig.script->answer(AutoConnectResult::succeeded);
    ASSERT_TRUE(processUntil([&] { return rig.join->autoConnectFailed(); }));
    // A timeout reports failure without ending the attempt: progress remains true.
    EXPECT_TRUE(rig.join->autoConnectInProgress());
}

// Each case removes one condition for an automatic join: the password, the readable SSID or the
// service's support. The connection still counts as started and the password is still offered on
// the clipboard, but the service is not called.
TEST(AutoJoinTest, WithoutAutomaticJoiningTheUserReconnectsByHand) {
    struct Case {
        const char* what;
        QString password;
        bool canRead;
        bool supported;
    };
    for (const Case& c : std::vector<Case>{{"no password", "", true, true},
                                           {"unreadable SSID", "pw1", false, true},
                                           {"service unsupported", "pw1", true, false}}) {
        SCOPED_TRACE(c.what);
        Rig rig("Clinic", c.canRead);
        rig.script->supported = c.supported;
        rig.build();
        rig.join->setProbeNetwork("DIRECT-scan", c.password, true);
        ASSERT_TRUE(processUntil([&] { return rig.join->manualConnectionNeeded(); }));
        EXPECT_EQ(rig.started->count(), 1);
        EXPECT_TRUE(rig.script->calls.isEmpty());
        EXPECT_EQ(clipboardText(), c.password);
    }
}

// Two ways out of the wait lead to the same join: the download ending by itself, or the signal to
// stop waiting.
TEST(AutoJoinTest, DownloadingWorklistsDefersTheJoin) {
    for (const bool byStopSignal : {false, true}) {
        Rig rig;
        rig.worklists.value.set(true);
        rig.build();
        rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
        ASSERT_TRUE(processUntil([&] { return rig.join->waitingForWorklists(); }));
        // Waiting comes before the start, so connectionStarted has not been emitted yet.
        EXPECT_EQ(rig.started->count(), 0);
        if (byStopSignal) {
            emit rig.join->stopWaitingForWorklists();
        } else {
            rig.worklists.value.set(false);
        }
        ASSERT_TRUE(rig.joinAsked());
        EXPECT_FALSE(rig.join->waitingForWorklists());
    }
}

// The same loss of network takes two routes: with scanning on the service is asked to join again,
// with scanning off the user has to connect and the service hears nothing.
TEST(AutoJoinTest, LosingTheNetworkRetriesWhileScanningElseAsksTheUser) {
    for (const bool scanning : {false, true}) {
        SCOPED_TRACE(scanning);
        Rig rig("DIRECT-scan");
        rig.scanning.value.set(scanning);
        rig.build();
        rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
        // Lets the object settle on the correct network first, so that the change below is a loss
        // and not a first look.
        test::drainEvents();
        rig.network.value.set("Clinic", 3);
        if (scanning) {
            EXPECT_TRUE(rig.joinAsked());
        } else {
            EXPECT_TRUE(processUntil([&] { return rig.join->manualConnectionNeeded(); }));
            EXPECT_TRUE(rig.script->calls.isEmpty());
        }
    }
}

// Walks through the inputs in turn. With an unreadable SSID the TCP flag decides; once the SSID
// can be read, "Clinic" overrules the TCP flag that is still true, and the matching SSID makes the
// answer true again. Passing false as the last argument turns it off even on the matching network.
TEST(AutoJoinTest, OnProbeWifiTrustsTcpOnlyWhileTheSsidIsUnreadable) {
    Rig rig("Clinic", false);
    rig.build();
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
    EXPECT_FALSE(rig.join->onProbeWifi());
    rig.tcp.value.set(true);
    EXPECT_TRUE(rig.join->onProbeWifi());
    rig.canRead.value.set(true);
    EXPECT_FALSE(rig.join->onProbeWifi());
    rig.network.value.set("DIRECT-scan", 4);
    EXPECT_TRUE(rig.join->onProbeWifi());
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", false);
    EXPECT_FALSE(rig.join->onProbeWifi());
}

TEST(AutoJoinTest, LeavingTheNetworkNeedsCredentialsAndSupport) {
    Rig rig;
    rig.build();
    QSignalSpy upload(rig.join.get(), &AutoJoin::uploadStarted);
    QSignalSpy cleared(rig.join.get(), &AutoJoin::clearConnection);
    rig.join->setProbeNetwork("DIRECT-scan", "", false);
    rig.join->disconnectScannerWiFi();
    // The empty password makes the call do nothing: neither signal is emitted and no disconnect is
    // asked.
    EXPECT_EQ(upload.count() + cleared.count(), 0);
    EXPECT_TRUE(rig.script->calls.isEmpty());
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", false);
    rig.join->disconnectScannerWiFi();
    EXPECT_EQ(upload.count(), 1);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(rig.script->calls, QStringList{"disconnect DIRECT-scan"});
}

// The password is removed on destruction if the clipboard still holds it; text copied since then
// is left alone. The unreadable SSID puts the password there without a join to answer.
TEST(AutoJoinTest, DestructionClearsOnlyItsOwnPassword) {
    {
        Rig rig("Clinic", false);
        rig.build();
        rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
        ASSERT_TRUE(processUntil([&] { return clipboardText() == "pw1"; }));
        rig.join.reset();
        EXPECT_EQ(clipboardText(), "");
    }
    {
        Rig rig("Clinic", false);
        rig.build();
        rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
        ASSERT_TRUE(processUntil([&] { return clipboardText() == "pw1"; }));
        // Stands for a user copying something else while the password was on offer.
        QGuiApplication::clipboard()->setText("the user's own text");
        rig.join.reset();
        EXPECT_EQ(clipboardText(), "the user's own text");
    }
}

// There is no expectation at the end: the test passes if the late completion, which the script
// keeps alive, runs without reaching the destroyed object.
TEST(AutoJoinTest, AJoinAnsweredAfterDestructionIsDropped) {
    Rig rig;
    rig.build();
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
    ASSERT_TRUE(rig.joinAsked());
    rig.join.reset();
    rig.script->answer(AutoConnectResult::succeeded);
    test::drainEvents();
}

// Only the network id differs, 99 after 3, and the SSID comparison still holds, so no change may
// be signalled.
TEST(AutoJoinTest, TheSameSsidWithAnotherIdChangesNothing) {
    Rig rig("DIRECT-scan");
    rig.build();
    rig.join->setProbeNetwork("DIRECT-scan", "pw1", true);
    QSignalSpy onProbe(rig.join.get(), &AutoJoin::onProbeWifiChanged);
    rig.network.value.set("DIRECT-scan", 99);
    EXPECT_EQ(onProbe.count(), 0);
}

} // namespace
} // namespace qov::wifi
