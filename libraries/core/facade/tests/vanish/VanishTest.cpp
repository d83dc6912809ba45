// Both facades over the socket driver when the scanner vanishes without a close (its battery
// dies, it leaves the Wi-Fi's range): the loopback of the test's own network drops every
// packet, so no FIN and no reset ever come.

#include "core/driver/CreateDriver.h"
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
#include <memory>
#include <string>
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

/// A facade connected to the loopback peer, with its connection losses and warnings recorded.
template <class Facade>
class Vanish : public ::testing::Test {
protected:
    Vanish() : peer(peerOptions()) {
        peer.setScript(model.script());
        facade = std::make_unique<Facade>(createDriver(0), &noFrameSize);
        facade->connectionLostSignal().connect([this] { lost.add(Clock::now()); });
        facade->debugMessageSignal().connect([this](const std::string& text) { debug.add(text); });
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

    /// Sets the credentials and connects; false (with a test failure) when it did not.
    bool connect() {
        const auto& c = driver::test::Credentials::get();
        test::Recorder<Outcome> keyed;
        facade->setPrivateKey(c.key, c.certificate, c.passPhrase,
                              [&](const auto& e) { keyed.add(outcomeOf(e)); });
        EXPECT_TRUE(keyed.waitFor(1));
        test::Recorder<Outcome> connected;
        facade->connect(peer.host(), peer.port(), 0, 5000ms,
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

    /// Lost by the lost-connection path, once: still once after a disconnect.
    void expectLostOnce() {
        test::Recorder<Outcome> disconnected;
        facade->disconnect([&](const auto& e) { disconnected.add(outcomeOf(e)); });
        ASSERT_TRUE(disconnected.waitFor(1));
        EXPECT_EQ(lost.values().size(), 1u);
        EXPECT_EQ(abandoned(), 1u);
    }

    std::size_t abandoned() const {
        const auto texts = warnings.texts();
        return static_cast<std::size_t>(
            std::count(texts.begin(), texts.end(), std::string("Abandoning connection")));
    }

    peer::ScannerModel model;
    peer::ScannerPeer peer;
    test::LogRecords warnings{log::Level::warn};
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
    hold(Command::getProbeInfo);
    ASSERT_TRUE(connect());
    // Acknowledged and left unanswered: the link is idle, yet a request waits.
    facade->getProbeInfo([this](const auto& e) { answers.add(outcomeOf(e)); });
    ASSERT_TRUE(debug.waitFor(1));
    const auto vanishedAt = vanish();

    ASSERT_TRUE(lost.waitFor(1, 15s)) << "the silent scanner was never noticed";
    const double took = secondsBetween(vanishedAt, lost.values().front());
    RecordProperty("lostAfterSeconds", std::to_string(took));
    // The last acknowledgement may be up to 2 s older than the silence: a loss comes within
    // 5 s of it, with some room for scheduling.
    EXPECT_LE(took, 5.5);
    ASSERT_TRUE(answers.waitFor(1));
    expectAnsweredAsAtAClose(answers.values().front());
    expectLostOnce();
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

} // namespace
} // namespace qov
