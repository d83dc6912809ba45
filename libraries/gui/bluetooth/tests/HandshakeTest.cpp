// The secure handshake end to end against the scripted scanner.

#include "gui/bluetooth/probe/Channels.h"
#include "gui/bluetooth/tests/ProbeRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::bluetooth {
namespace {

using comm::BleCmd;
using comm::BleInfo;
using qov::test::processUntil;
using test::hex;
using test::ProbeRig;

/// Powers the scanner on and waits for the handshake to end in the network info.
void runHandshake(ProbeRig& rig, QSignalSpy& network) {
    // A fatal ASSERT leaves just this helper, not the calling test, so the checks after a failed
    // call still run.
    ASSERT_TRUE(rig.probe->powerOn());
    // The spy has to be created before powerOn() and still be empty, because the wait ends at a
    // count of exactly one.
    ASSERT_TRUE(processUntil([&] { return network.size() == 1; }));
    EXPECT_TRUE(rig.scanner->problems.isEmpty()) << rig.scanner->problems.join("; ").toStdString();
}

TEST(Handshake, RunsInOrderToAnAuthenticatedLink) {
    ProbeRig rig;
    rig.connect();
    QSignalSpy network(rig.probe.get(), &SecureComm::networkInfo);
    runHandshake(rig, network);

    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::authenticated);
    EXPECT_EQ(network[0][1].toString(), rig.scanner->networkReport);

    const auto& got = rig.scanner->received;
    // The packets the application must have sent, in order, as the scripted scanner recorded them.
    // A new handshake step has to be added here and, if it announces itself, to the message list
    // below.
    const std::vector<std::pair<BleCmd, BleInfo>> order{{BleCmd::boot, BleInfo::none},
                                                        {BleCmd::response, BleInfo::publicKeyApp},
                                                        {BleCmd::response, BleInfo::publicKeyHash},
                                                        {BleCmd::notify, BleInfo::none},
                                                        {BleCmd::response, BleInfo::time},
                                                        {BleCmd::response, BleInfo::user},
                                                        {BleCmd::response, BleInfo::localCert},
                                                        {BleCmd::response, BleInfo::syncSettings}};
    // Fatal, because the loop indexes the received packets by the expected count.
    ASSERT_EQ(got.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(got[i].cmd, order[i].first) << i;
        EXPECT_EQ(got[i].info, order[i].second) << i;
    }
    // A packet without payload is six bytes: 2d, command, item, value and a two-byte payload
    // length. Here only the command, 05, differs from zero.
    EXPECT_EQ(got[0].bytes(), hex("2d0500000000"));
    EXPECT_EQ(got[3].bytes(), hex("2d0b00000000"));

    const QByteArray hash = got[2].payload;
    // Forty characters are 20 bytes in hex. Lower-casing must change nothing, so a digest written
    // with capitals would fail.
    EXPECT_EQ(hash.size(), 40);
    EXPECT_EQ(hash, hash.toLower());
    // The sum is 35, no multiple of 16, so the encrypted time is not padded to whole 16-byte
    // blocks.
    EXPECT_EQ(got[4].payload.size(), 16 + 19);
    // The rig's user is "u1". Of the 45 characters, "u1," takes three and ",0" two, which leaves
    // 40 in between.
    EXPECT_EQ(rig.scanner->userText.size(), 45);
    EXPECT_TRUE(rig.scanner->userText.startsWith("u1,"));
    EXPECT_TRUE(rig.scanner->userText.endsWith(",0"));
    // The country code depends on where the test runs. When there is one, it adds three bytes, an
    // item id and two letters, to the fixed 28.
    EXPECT_EQ(rig.scanner->settings.size(), 28 + (bluetooth::countryCode().isEmpty() ? 0 : 3));

    // Connecting announces nothing by itself, so the first message recorded is the one from
    // powerOn().
    const std::vector<HandshakeMsg> kinds{HandshakeMsg::poweringOn,  HandshakeMsg::sendingPublicKey,
                                          HandshakeMsg::sendingHash, HandshakeMsg::aesReceived,
                                          HandshakeMsg::sendingTime, HandshakeMsg::sendingUser,
                                          HandshakeMsg::sendingTls,  HandshakeMsg::syncingSettings};
    ASSERT_EQ(rig.handshakes.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(rig.handshakes[i].msg, kinds[i]) << i;
    }
    // Index 4 is sendingTime. Its text must equal what the scanner got out of the encrypted
    // payload, which proves that both sides hold the same key.
    EXPECT_EQ(rig.handshakes[4].text, rig.scanner->timeText);

    // Powering on again while authenticated sends nothing.
    rig.takeSent();
    // The result is true although nothing is written, so callers cannot take true as proof that a
    // boot packet went out.
    EXPECT_TRUE(rig.probe->powerOn());
    EXPECT_TRUE(rig.takeSent().isEmpty());
}

TEST(Handshake, ChunkCountsAtTwoPacketSizes) {
    for (const int size : {20, 185}) {
        SCOPED_TRACE(size);
        ProbeRig rig;
        // The fake peripheral's one-byte value carries the packet size. 185 does not fit a signed
        // char, but its bit pattern, b9, is kept.
        rig.peripheral->ackValue = QByteArray(1, char(size));
        rig.scanner->chunkSize = size;
        rig.connect();
        // Set after connecting and before powerOn(), so that the whole handshake runs at this size
        // on both sides.
        ASSERT_TRUE(rig.probe->setLocalPacketSize(std::uint16_t(size)));
        QSignalSpy network(rig.probe.get(), &SecureComm::networkInfo);
        runHandshake(rig, network);
        std::printf("[ handshake chunks at packet size %d: %d from the application, %d from the "
                    "scanner ]\n",
                    size, rig.scanner->chunksFromApplication, rig.scanner->chunksToApplication);
        // The handshake is eight packets, so more than eight chunks means that at least one packet
        // was split, even at 185 bytes. The exact counts are printed, not checked.
        EXPECT_GT(rig.scanner->chunksFromApplication, 8);
    }
}

TEST(Handshake, KeyLostAfterAResetIsAskedForAgain) {
    ProbeRig rig;
    rig.connect();
    QSignalSpy network(rig.probe.get(), &SecureComm::networkInfo);
    runHandshake(rig, network);
    ASSERT_TRUE(rig.probe->hasAesKey());

    // Drops the bytes of the handshake, so the next comparison sees the reset packet alone.
    rig.takeSent();
    EXPECT_TRUE(rig.probe->resetHandshake());
    EXPECT_EQ(rig.takeSent(), hex("2d1700000000"));
    // The key goes with the reset itself, without waiting for a new one from the scanner.
    EXPECT_FALSE(rig.probe->hasAesKey());

    // An encrypted item that arrives now cannot be read: the handshake restarts.
    rig.handshakes.clear();
    rig.fromScanner({BleCmd::response, BleInfo::networkInfo, 0,
                     rig.scanner->encrypt(rig.scanner->networkReport.toUtf8())});
    // At least two, since the restarted handshake may announce more. The two checked below must
    // come first and in this order.
    ASSERT_GE(rig.handshakes.size(), 2u);
    EXPECT_EQ(rig.handshakes[0].msg, HandshakeMsg::error);
    EXPECT_EQ(rig.handshakes[0].text, "No AES Key - Automatically Resetting");
    EXPECT_EQ(rig.handshakes[1].text, "Resetting Handshake");
    EXPECT_EQ(rig.takeSent(), hex("2d1700000000"));
    // Still the one report from the first handshake: an item that cannot be read is not passed on
    // as network info.
    EXPECT_EQ(network.size(), 1);
}

TEST(Handshake, AReconfigurationSendsTheNetworkAndAuthenticatesAgain) {
    ProbeRig rig;
    rig.connect();
    QSignalSpy network(rig.probe.get(), &SecureComm::networkInfo);
    runHandshake(rig, network);
    ASSERT_TRUE(rig.probe->networkReconfig(QStringLiteral("ward,pw")));
    // The state falls back at once, before the scanner has answered, so commands that need a
    // finished handshake are held off again.
    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::poweringOn);
    // The same spy counts both handshakes, hence two.
    ASSERT_TRUE(processUntil([&] { return network.size() == 2; }));
    EXPECT_EQ(rig.scanner->joinRequest, "ward,pw");
    EXPECT_TRUE(rig.scanner->problems.isEmpty()) << rig.scanner->problems.join("; ").toStdString();
    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::authenticated);
}

TEST(Handshake, TheKeyIsDroppedWithANewIdentityAndWithTheLink) {
    for (const bool dropLink : {false, true}) {
        SCOPED_TRACE(dropLink);
        ProbeRig rig;
        rig.connect();
        QSignalSpy network(rig.probe.get(), &SecureComm::networkInfo);
        runHandshake(rig, network);
        ASSERT_TRUE(rig.probe->hasAesKey());
        if (dropLink) {
            rig.peripheral->dropLink();
            ASSERT_TRUE(processUntil([&] { return !rig.probe->isConnected(); }));
            EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::idle);
        } else {
            // This is the very identity the rig was built with, so the key is dropped on any
            // report, without comparing old and new.
            rig.probe->onSsl(test::sharedIdentity());
        }
        EXPECT_FALSE(rig.probe->hasAesKey());
        // Without a key encrypt() returns an empty result, which callers have to treat as failure
        // and not as data.
        EXPECT_TRUE(rig.probe->encrypt("abc").empty());
    }
}

} // namespace
} // namespace qov::bluetooth
