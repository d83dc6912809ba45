#include "../Session.h"
#include "Recorder.h"
#include "core/testsupport/LogRecords.h"
#include "tools/peer/DemoStream.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include "core/wire/Convert.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// The test resource tree holds ":/firmware/boot32.md5".
inline void addFirmware() {
    Q_INIT_RESOURCE(firmware);
}
inline void removeFirmware() {
    Q_CLEANUP_RESOURCE(firmware);
}

namespace qov {
namespace {

using comm::Command;
using peer::ScannerModel;

/// A session over the socket driver following the loopback peer, which streams the demo's
/// frames once the listener names its stream address.
class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        removeFirmware();
        // The peer pins the listener's certificate: the listener uses the peer-made pair.
        const auto identity = peer::makeIdentity("listener");
        const std::string dir = root.path().toStdString();
        peer::writeEncryptedKey(identity, dir + "/pri.pem", sha1Hex(Vantel::Impl::identityName()));
        peer::writeCertificate(identity, dir + "/tls.crt");
        peer::Options options;
        options.serverPin = identity.sha256;
        scanner = std::make_unique<peer::ScannerPeer>(options);
        peer::serveDemo(model, stream);
        scanner->setScript(model.script());
        makeSession();
    }
    /// A session that follows the peer, initialised.
    void makeSession(std::chrono::milliseconds connectTimeout = std::chrono::seconds(30)) {
        // The earlier session's deliveries go with its owner.
        session.reset();
        owner = std::make_unique<QObject>();
        session = std::make_unique<Vantel::Impl>(owner.get(), Vantel::Impl::defaultDriverFactory(),
                                                 connectTimeout);
        session->setNewImageCallback(receiver.get(), &test::Receiver::image);
        session->setConnectionLostCallback(receiver.get(), &test::Receiver::lost);
        receiver->calls = {};
        session->initialize(root.path(), receiver.get(), &test::Receiver::result);
        ASSERT_TRUE(waitForResults(1));
        ASSERT_TRUE(receiver->calls.results[0].ok)
            << receiver->calls.results[0].error.toStdString();
        receiver->calls.results.clear();
    }
    void TearDown() override {
        removeFirmware();
        session.reset();
        owner.reset();
        scanner.reset();
    }

    bool waitForResults(std::size_t count) {
        return test::processUntil([&] { return receiver->calls.results.size() >= count; });
    }
    void connect() {
        session->connect(QString::fromStdString(scanner->host()), scanner->port(), receiver.get(),
                         &test::Receiver::connected);
    }
    std::size_t received(Command command) const {
        std::size_t n = 0;
        for (const auto& packet : scanner->packets()) {
            n += packet.valid && packet.message.command == command;
        }
        return n;
    }

    /// Sessions the driver saw end: as a requested close, or by the lost-connection path.
    std::size_t closedAsAsked() const { return countOf(traces.texts(), "Closing connection..."); }
    std::size_t abandoned() const { return countOf(warnings.texts(), "Abandoning connection"); }
    static std::size_t countOf(const std::vector<std::string>& texts, const std::string& text) {
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }

    /// A request on the session's current link: answered when the link is still there.
    test::Outcome ask() {
        test::Recorder<test::Outcome> asked;
        session->facade().getProbeInfo([&](const auto& e) { asked.add(test::outcomeOf(e)); });
        EXPECT_TRUE(asked.waitFor(1));
        const auto values = asked.values();
        return values.empty() ? test::Outcome{-2, "no answer", 0} : values.front();
    }

    /// The scanner's usual answer to the stream-address request.
    static peer::ScannerPeer::Script usualStreamAddress() { return ScannerModel().script(); }
    static std::vector<peer::Bytes> noAnswer(const peer::Packet&) { return {}; }

    QTemporaryDir root;
    test::LogRecords warnings{log::Level::warn};
    test::LogRecords traces{log::Level::trace};
    peer::DemoStream stream{50};
    ScannerModel model;
    std::unique_ptr<peer::ScannerPeer> scanner;
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    std::unique_ptr<Vantel::Impl> session;
    std::unique_ptr<test::Receiver> receiver = std::make_unique<test::Receiver>();
};

TEST_F(PeerTest, ConnectAnswersTheStreamPortAndFramesReachTheHost) {
    connect();
    ASSERT_TRUE(waitForResults(1));
    const auto& result = receiver->calls.results[0];
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_NE(result.port, 0);
    EXPECT_NE(result.port, scanner->port());
    EXPECT_EQ(result.error, "");
    ASSERT_TRUE(test::processUntil([&] { return receiver->calls.images >= 3; }));
    EXPECT_FALSE(receiver->calls.onOtherThread);

    session->disconnect(receiver.get(), &test::Receiver::result);
    ASSERT_TRUE(waitForResults(2));
    EXPECT_TRUE(receiver->calls.results[1].ok);
    test::drainEvents();
    EXPECT_EQ(receiver->calls.lost, 0);
}

TEST_F(PeerTest, ASoftwareMismatchEndsTheConnection) {
    addFirmware();
    model.answer(Command::checkSoftwareVersion, {ScannerModel::text("different")});
    connect();
    ASSERT_TRUE(waitForResults(1));
    EXPECT_FALSE(receiver->calls.results[0].ok);
    EXPECT_EQ(receiver->calls.results[0].port, 0);
    EXPECT_EQ(receiver->calls.results[0].error, "Scanner software version does not match");
    EXPECT_EQ(received(Command::checkSoftwareVersion), 1u);
    EXPECT_EQ(received(Command::getProbeInfo), 0u);
    // The connection the failed step left open is ended: the scanner stops streaming.
    EXPECT_TRUE(scanner->waitFor([&] { return received(Command::disconnect) == 1; }));
}

TEST_F(PeerTest, AConnectLeftUnansweredTimesOutAndEndsTheConnection) {
    // Long enough for the steps before the image description, short for the test.
    makeSession(std::chrono::seconds(2));
    struct Shape {
        const char* what;
        peer::ScannerPeer::Script answer;
    };
    const Shape shapes[] = {
        {"the reply carries another request's id",
         [](const peer::Packet& request) {
             const comm::Message other{request.message.command, request.message.id + 1000};
             return std::vector<peer::Bytes>{
                 peer::ScannerPeer::encode(other, {comm::toBytes(peer::demoStreamList())})};
         }},
        {"no reply while the connection stays open",
         [](const peer::Packet&) { return std::vector<peer::Bytes>(); }},
    };
    std::size_t attempts = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        ++attempts;
        model.answerWith(Command::getImageInfo, shape.answer);
        receiver->calls.results.clear();
        connect();
        ASSERT_TRUE(waitForResults(1));
        const auto& result = receiver->calls.results[0];
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.port, 0);
        EXPECT_EQ(result.error, "Operation timed out (Timed out after 2 seconds)");
        EXPECT_EQ(received(Command::getImageInfo), attempts);
        // The connection is ended: the driver closes it once its unanswered request has
        // lingered for its limit.
        EXPECT_TRUE(scanner->waitForEnd(std::chrono::seconds(20)));
        test::drainEvents();
        EXPECT_EQ(receiver->calls.results.size(), 1u);
    }

    // A scanner that answers again is followed again.
    peer::serveDemo(model, stream);
    receiver->calls.results.clear();
    connect();
    ASSERT_TRUE(waitForResults(1));
    EXPECT_TRUE(receiver->calls.results[0].ok) << receiver->calls.results[0].error.toStdString();
}

TEST_F(PeerTest, AConnectThatFailsOnceTheLinkIsUpLeavesNoSessionBehind) {
    struct Case {
        const char* what;
        peer::ScannerPeer::Script streamAddress;
        void (peer::ScannerPeer::*end)();
    };
    const peer::ScannerPeer::Script unusable = [](const peer::Packet& request) {
        return std::vector<peer::Bytes>{
            peer::ScannerPeer::reply(request, {ScannerModel::text("127.0.0.1\n65536")})};
    };
    const Case cases[] = {
        {"never answered, then the scanner resets", &noAnswer, &peer::ScannerPeer::resetAbruptly},
        {"never answered, then the scanner vanishes", &noAnswer, &peer::ScannerPeer::closeAbruptly},
        {"unusable, then the scanner resets", unusable, &peer::ScannerPeer::resetAbruptly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeSession(std::chrono::seconds(2));
        model.answerWith(Command::getMulticast, c.streamAddress);
        const std::size_t ended = closedAsAsked() + abandoned();
        const std::size_t abandonedBefore = abandoned();
        connect();
        ASSERT_TRUE(waitForResults(1));
        EXPECT_FALSE(receiver->calls.results[0].ok);
        EXPECT_EQ(receiver->calls.results[0].port, 0);

        (scanner.get()->*c.end)();
        ASSERT_TRUE(test::processUntil([&] { return closedAsAsked() + abandoned() > ended; }))
            << "the driver never saw the link end";
        EXPECT_EQ(abandoned(), abandonedBefore) << "the failed connect's link was lost";
        // Past the connect's other time-out: the host still heard of it once.
        ASSERT_TRUE(test::passTimersOf(2000));
        EXPECT_EQ(receiver->calls.results.size(), 1u);
        EXPECT_EQ(receiver->calls.lost, 0);

        // The next connect is followed and kept.
        model.answerWith(Command::getMulticast, usualStreamAddress());
        connect();
        ASSERT_TRUE(waitForResults(2));
        EXPECT_TRUE(receiver->calls.results[1].ok)
            << receiver->calls.results[1].error.toStdString();
        EXPECT_EQ(ask(), test::Outcome());
        test::drainEvents();
        EXPECT_EQ(receiver->calls.lost, 0);
    }
}

TEST_F(PeerTest, AnEarlierAttemptNeverEndsTheConnectTheHostStartedAfterIt) {
    makeSession(std::chrono::seconds(2));
    // What the scanner leaves unanswered while the host connects again.
    const std::pair<const char*, Command> cases[] = {
        {"the stream address", Command::getMulticast},
        {"the probe", Command::getProbeInfo},
    };
    for (const auto& [what, unanswered] : cases) {
        SCOPED_TRACE(what);
        receiver->calls = {};
        model.answerWith(unanswered, &noAnswer);
        const Command held = unanswered;
        const std::size_t asked = received(held);
        connect();
        ASSERT_TRUE(test::processUntil([&] { return received(held) > asked; }));
        model.answerWith(Command::getMulticast, usualStreamAddress());
        peer::serveDemo(model, stream);
        connect();
        ASSERT_TRUE(waitForResults(2));
        // Past the first attempt's own time-out.
        ASSERT_TRUE(test::passTimersOf(2000));
        const auto& results = receiver->calls.results;
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const auto& r) { return r.ok; }),
                  1);
        // The newer link stays: it answers and its frames keep coming.
        EXPECT_EQ(ask(), test::Outcome());
        const int images = receiver->calls.images;
        EXPECT_TRUE(test::processUntil([&] { return receiver->calls.images > images; }));
        EXPECT_EQ(receiver->calls.lost, 0);
    }
}

TEST_F(PeerTest, ALostConnectionIsReportedOnce) {
    connect();
    ASSERT_TRUE(waitForResults(1));
    ASSERT_TRUE(receiver->calls.results[0].ok);
    scanner->closeAbruptly();
    ASSERT_TRUE(test::processUntil([&] { return receiver->calls.lost >= 1; }));
    test::drainEvents();
    EXPECT_EQ(receiver->calls.lost, 1);
}

} // namespace
} // namespace qov
