// Both facades over the socket driver when the scanner vanishes without a close (its battery
// dies, it leaves the Wi-Fi's range): the loopback of the test's own network drops every
// packet, or those of one scanner's port, so no FIN and no reset ever come.

#include "core/driver/CreateDriver.h"
#include "core/driver/socket/SilenceWatch.h"
#include "core/driver/socket/Socket.h"
#include "core/driver/tests/Credentials.h"
#include "core/facade/Core.h"
#include "core/facade/ReadOnly.h"
#include "core/facade/tests/Recorder.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/PrivateNetwork.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace qov {
namespace {

using comm::Command;
using driver::ErrorType;
using peer::Bytes;
using test::Outcome;
using test::outcomeOf;
using test::PrivateNetwork;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::size_t countOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

/// While it lives, the silence watch cannot read the command socket's state, as on a
/// system that refuses TCP_INFO or SIOCOUTQ: only the kernel's own limits end a link.
struct BlindWatch {
    BlindWatch() { driver::blindSilenceWatchForTests(true); }
    ~BlindWatch() { driver::blindSilenceWatchForTests(false); }
    BlindWatch(const BlindWatch&) = delete;
    BlindWatch& operator=(const BlindWatch&) = delete;
};

/// A facade connected to the loopback peer, with its connection losses and warnings recorded.
template <class Facade>
class Vanish : public ::testing::Test {
protected:
    Vanish() : peer(peerOptions()) {
        peer.setScript(model.script());
        facade = std::make_unique<Facade>(createDriver(0), &noFrameSize);
        listen();
    }

    void listen() {
        facade->connectionLostSignal().connect([this] { lost.add(Clock::now()); });
        facade->debugMessageSignal().connect([this](const std::string& text) { debug.add(text); });
    }

    /// Replaces the facade by one whose driver closes a session it let go only after
    /// `linger`, and whose requests (the read-only facade's) wait for a minute.
    void rebuild(std::chrono::milliseconds linger) {
        driver::SocketOptions options;
        options.lingerLimit = linger;
        driver::DriverPtr driver(new driver::Socket(&raiseThreadPriority, &bindToNetwork, options));
        facade.reset();
        if constexpr (std::is_same_v<Facade, ReadOnly>) {
            facade = std::make_unique<Facade>(std::move(driver), &noFrameSize, 60s);
        } else {
            facade = std::make_unique<Facade>(std::move(driver), &noFrameSize);
        }
        listen();
    }

    /// A plain request (the scanner, if it hears it, answers at once), recorded in `into`.
    void ask(test::Recorder<Outcome>& into) {
        const auto record = [&into](const auto& e) { into.add(outcomeOf(e)); };
        if constexpr (std::is_same_v<Facade, ReadOnly>) {
            facade->getProbeInfo(record);
        } else {
            facade->ping("are you there", record);
        }
    }

    ~Vanish() override {
        if (silent) {
            PrivateNetwork::comeBack();
        }
    }

    static peer::Options peerOptions() {
        peer::Options options;
        options.serverPin = driver::test::Credentials::get().sha256;
        return options;
    }

    /// Sets the credentials and connects to `to` (the fixture's peer by default); false (with
    /// a test failure) when it did not.
    bool connect() { return connect(peer); }
    bool connect(const peer::ScannerPeer& to) {
        const auto& c = driver::test::Credentials::get();
        test::Recorder<Outcome> keyed;
        facade->setPrivateKey(c.key, c.certificate, c.passPhrase,
                              [&](const auto& e) { keyed.add(outcomeOf(e)); });
        EXPECT_TRUE(keyed.waitFor(1));
        test::Recorder<Outcome> connected;
        facade->connect(to.host(), to.port(), 0, 5000ms,
                        [&](const auto& e, unsigned short p) { connected.add(outcomeOf(e, p)); });
        EXPECT_TRUE(connected.waitFor(1));
        const auto values = connected.values();
        EXPECT_EQ(values.size(), 1u);
        EXPECT_FALSE(values.empty() || values.front().code != -1)
            << (values.empty() ? "no answer" : values.front().message);
        return !values.empty() && values.front().code == -1;
    }

    /// When the loopback went silent.
    Clock::time_point vanish() {
        const auto now = Clock::now();
        PrivateNetwork::vanish();
        silent = true;
        return now;
    }

    /// When the peer listening on `port` went silent; other peers stay.
    Clock::time_point vanish(std::uint16_t port) {
        const auto now = Clock::now();
        PrivateNetwork::vanish(port);
        silent = true;
        return now;
    }

    void comeBack() {
        PrivateNetwork::comeBack();
        silent = false;
    }

    /// Every later request of `command` is left unanswered; the scanner sends a debug
    /// message instead, whose arrival tells that the request was acknowledged.
    void hold(Command command) {
        model.answerWith(command, [](const peer::Packet&) {
            return std::vector<Bytes>{peer::ScannerModel::unasked(
                Command::debugMessage, {peer::ScannerModel::text("held")})};
        });
    }

    /// A close answers the waiting requests with no reply at all.
    static void expectAnsweredAsAtAClose(const Outcome& outcome) {
        EXPECT_EQ(outcome.code, static_cast<int>(ErrorType::exception)) << outcome.message;
        EXPECT_NE(outcome.message.find("contains 0 sub-packets"), std::string::npos)
            << outcome.message;
    }

    /// A request acknowledged and left unanswered, the link idle, the scanner vanishes: the
    /// loss comes within `limit` seconds, once, and the request fails as at a close.
    void expectIdleVanishLostWithin(double limit) {
        hold(Command::getProbeInfo);
        ASSERT_TRUE(connect());
        facade->getProbeInfo([this](const auto& e) { answers.add(outcomeOf(e)); });
        ASSERT_TRUE(debug.waitFor(1));
        const auto vanishedAt = vanish();

        ASSERT_TRUE(lost.waitFor(1, 20s)) << "the silent scanner was never noticed";
        const double took = secondsBetween(vanishedAt, lost.values().front());
        RecordProperty("lostAfterSeconds", std::to_string(took));
        EXPECT_LE(took, limit);
        ASSERT_TRUE(answers.waitFor(1));
        expectAnsweredAsAtAClose(answers.values().front());
        expectLostOnce();
    }

    /// The link is let go for another scanner, on another port of the loopback, while a
    /// request waits on the first, which vanishes: the new link stays and answers.
    void expectAnotherScannerKept() {
        peer::ScannerPeer second(peerOptions());
        second.setScript(model.script());
        expectLetGoQuietly([&] { ASSERT_TRUE(connect(second)); });
        test::Recorder<Outcome> after;
        ask(after);
        ASSERT_TRUE(after.waitFor(1));
        EXPECT_EQ(after.values().front(), Outcome());
        EXPECT_EQ(second.end(), peer::End::open);
        EXPECT_TRUE(lost.values().empty());
    }

    /// Lost by the lost-connection path, once: still once after a disconnect.
    void expectLostOnce() {
        test::Recorder<Outcome> disconnected;
        facade->disconnect([&](const auto& e) { disconnected.add(outcomeOf(e)); });
        ASSERT_TRUE(disconnected.waitFor(1));
        EXPECT_EQ(lost.values().size(), 1u);
        EXPECT_EQ(abandoned(), 1u);
    }

    std::size_t abandoned() const { return countOf(warnings.texts(), "Abandoning connection"); }

    /// Sessions that ended as a requested close.
    std::size_t closedAsAsked() const { return countOf(traces.texts(), "Closing connection..."); }

    /// The warnings of a silence watch that cannot read the socket's state.
    std::size_t blindWarnings() const {
        const auto texts = warnings.texts();
        return static_cast<std::size_t>(
            std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
                return text.rfind("The command socket's state cannot be read", 0) == 0;
            }));
    }

    /// A session let go (by `letGo`) while a request waits on its vanished scanner, and
    /// kept past the kernel's user time-out (the linger is longer), ends as a requested
    /// close once the kernel gives it up: the waiting request fails as at a close, and no
    /// loss is reported.
    void expectLetGoQuietly(const std::function<void()>& letGo) {
        // Longer than the kernel's user time-out: what ends the old session quietly is its
        // mark, not its linger.
        rebuild(30s);
        ASSERT_TRUE(connect());
        const auto vanishedAt = vanish(peer.port());
        // Never acknowledged, as the stop of a user's freeze into the silence.
        ask(answers);
        std::this_thread::sleep_for(1s);
        letGo();
        if (HasFatalFailure()) {
            return;
        }

        ASSERT_TRUE(answers.waitFor(1, 20s)) << "the old session never ended";
        const double took = secondsBetween(vanishedAt, Clock::now());
        RecordProperty("oldSessionEndedAfterSeconds", std::to_string(took));
        // The kernel ended it (its 10 s user time-out), not the 30 s linger.
        EXPECT_LE(took, 15.0);
        expectAnsweredAsAtAClose(answers.values().front());
        EXPECT_EQ(closedAsAsked(), 1u);
        // A loss would come at once from the receive loop or within a quarter second from
        // the silence watch.
        EXPECT_FALSE(lost.waitFor(1, 2s));
        EXPECT_EQ(abandoned(), 0u);
    }

    peer::ScannerModel model;
    peer::ScannerPeer peer;
    test::LogRecords warnings{log::Level::warn};
    test::LogRecords traces{log::Level::trace};
    test::Recorder<Clock::time_point> lost;
    test::Recorder<std::string> debug;
    /// What the requests of a test answer.
    test::Recorder<Outcome> answers;
    bool silent = false;
    // Last: the driver goes first, so no signal reaches a recorder that is gone.
    std::unique_ptr<Facade> facade;
};

using ReadOnlyVanish = Vanish<ReadOnly>;
using CoreVanish = Vanish<Core>;

TEST_F(ReadOnlyVanish, AnIdleLinkIsLostOnceWithinFiveSecondsOfTheScannersSilence) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    // The last acknowledgement may be up to 2 s older than the silence: a loss comes within
    // 5 s of it, with some room for scheduling.
    expectIdleVanishLostWithin(5.5);
}

TEST_F(ReadOnlyVanish, ALiveIdleLinkAndAShortSilenceAreNotLost) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(connect());
    EXPECT_FALSE(lost.waitFor(1, 3s));
    vanish();
    EXPECT_FALSE(lost.waitFor(1, 1500ms));
    comeBack();
    // Idle past the silence limit again: only keep-alive answers hold the link.
    EXPECT_FALSE(lost.waitFor(1, 6s));
    facade->getProbeInfo([this](const auto& e) { answers.add(outcomeOf(e)); });
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.values().front(), Outcome());
    EXPECT_TRUE(lost.values().empty());
    EXPECT_EQ(abandoned(), 0u);
}

TEST_F(CoreVanish, ARequestSentIntoTheSilenceFailsAsAtACloseAfterTheUserTimeout) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(connect());
    const auto vanishedAt = vanish();
    // Never acknowledged: the kernel's user time-out ends the link, not the idle watch.
    facade->ping("into the silence", [this](const auto& e) { answers.add(outcomeOf(e)); });

    ASSERT_TRUE(answers.waitFor(1, 20s)) << "the waiting request never failed";
    ASSERT_TRUE(lost.waitFor(1));
    const double took = secondsBetween(vanishedAt, lost.values().front());
    RecordProperty("lostAfterSeconds", std::to_string(took));
    // 10 s of user time-out, a quarter second until the watch sees that the kernel gave up,
    // and some room for scheduling.
    EXPECT_LE(took, 11.0);
    expectAnsweredAsAtAClose(answers.values().front());
    expectLostOnce();
}

TEST_F(ReadOnlyVanish, WhereTheSocketsStateCannotBeReadTheKernelNoticesAnIdleVanish) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    const BlindWatch blind;
    rebuild(5000ms);
    // Keep-alive's probes go unanswered and the user time-out ends the link 10 s after the
    // newest acknowledgement, which may be up to 2 s older than the silence; the read that
    // fails then is not retried.
    expectIdleVanishLostWithin(13.0);
    EXPECT_EQ(blindWarnings(), 1u);
}

TEST_F(ReadOnlyVanish, ADisconnectWithARequestWaitingOnASilentScannerReportsNoLoss) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    expectLetGoQuietly([this] {
        test::Recorder<Outcome> disconnected;
        facade->disconnect([&](const auto& e) { disconnected.add(outcomeOf(e)); });
        ASSERT_TRUE(disconnected.waitFor(1));
    });
}

TEST_F(ReadOnlyVanish, ALinkLetGoForAnotherScannerNeitherReportsALossNorDropsTheNewLink) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    expectAnotherScannerKept();
}

TEST_F(CoreVanish, ALinkLetGoForAnotherScannerNeitherReportsALossNorDropsTheNewLink) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    expectAnotherScannerKept();
}

} // namespace
} // namespace qov
