#include "../Session.h"
#include "tools/peer/DemoStream.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include "core/wire/Convert.h"

#include <QTemporaryDir>

#include <chrono>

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

    QTemporaryDir root;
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
