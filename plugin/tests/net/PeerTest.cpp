#include "../Session.h"
#include "tools/peer/DemoStream.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include <QTemporaryDir>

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

        session = std::make_unique<Vantel::Impl>(owner.get());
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
