// The channel's key exchange and payload encryption, on a connected scanner device.

#include "core/crypto/AppSSL.h"
#include "gui/bluetooth/tests/ProbeRig.h"

#include <gtest/gtest.h>

namespace qov::bluetooth {
namespace {

using comm::BleCmd;
using comm::BleInfo;
using test::hex;
using test::ProbeRig;

// The default ProbeRig can decrypt what is encrypted for this key, so the tests can play the
// scanner's side of the exchange.
std::string publicPem() {
    return test::sharedIdentity()->publicKeyPem();
}

// Takes a key of whatever length the caller gives, which lets a test send a properly encrypted key
// that is still refused for its size.
QByteArray encryptedKey(const std::string& key) {
    return QByteArray::fromStdString(ssl::encryptWithPublicKey(key, publicPem()));
}

TEST(SecureComm, AcceptsAChannelKeyAndAcknowledgesIt) {
    ProbeRig rig;
    rig.connect();
    rig.fromScanner({BleCmd::response, BleInfo::aesKey, 0, encryptedKey("0123456789abcdef")});
    EXPECT_TRUE(rig.probe->hasAesKey());
    ASSERT_EQ(rig.handshakes.size(), 1u);
    EXPECT_EQ(rig.handshakes[0].msg, HandshakeMsg::aesReceived);
    // The acknowledgement is a bare six-byte message without payload. Comparing all sent bytes
    // also shows that nothing else went out with it.
    EXPECT_EQ(rig.takeSent(), hex("2d0b00000000"));
}

// Each bad key message leaves the probe without a key and raises one error handshake. An empty
// payload is only reported locally, while a payload that cannot be turned into a 16-character key
// is also answered to the scanner.
TEST(SecureComm, KeyFailuresAreReportedAndAnswered) {
    struct Case {
        const char* name;
        QByteArray payload;
        const char* text;
        QByteArray sent;
    };
    QByteArray garbled = encryptedKey("0123456789abcdef");
    // XOR with a non-zero value always changes the byte, so the ciphertext is certain to differ
    // from a valid one.
    garbled[100] = char(garbled[100] ^ 0x5A);
    const Case cases[] = {
        {"no payload", {}, "No AES Payload", {}},
        {"undecryptable", garbled, "AES Decrypt", hex("2d1400000000")},
        {"short key", encryptedKey("0123456789abcde"), "AES Decrypt", hex("2d1400000000")},
        {"under another key", QByteArray(512, 'x'), "AES Decrypt", hex("2d1400000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps handshakes and sent bytes of one case out of the next.
        ProbeRig rig;
        rig.connect();
        rig.fromScanner({BleCmd::response, BleInfo::aesKey, 0, c.payload});
        EXPECT_FALSE(rig.probe->hasAesKey());
        ASSERT_EQ(rig.handshakes.size(), 1u);
        EXPECT_EQ(rig.handshakes[0].msg, HandshakeMsg::error);
        EXPECT_EQ(rig.handshakes[0].text, c.text);
        EXPECT_EQ(rig.takeSent(), c.sent);
    }
}

TEST(SecureComm, WithoutAnIdentityNothingSecretIsSent) {
    ProbeRig rig(nullptr);
    rig.connect();
    EXPECT_FALSE(rig.probe->sendPublicKey());
    EXPECT_FALSE(rig.probe->sendPublicKeyHash());
    EXPECT_FALSE(rig.probe->sendUserId());
    EXPECT_FALSE(rig.probe->sendCertTLS());
    rig.fromScanner({BleCmd::response, BleInfo::aesKey, 0, encryptedKey("0123456789abcdef")});
    EXPECT_FALSE(rig.probe->decrypt());
    // One text for each of the six calls above, in call order; sendUserId() therefore gives the
    // third, the same text as sendPublicKey().
    const std::vector<QString> texts{"No Host Public Key", "No Host Public Key Hash",
                                     "No Host Public Key", "No TLS Cert",
                                     "AES Decrypt",        "SSL not initialized"};
    ASSERT_EQ(rig.handshakes.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(rig.handshakes[i].text, texts[i]);
    }
    // The only bytes sent are the answer to the undecryptable channel key; the four refused sends
    // wrote nothing.
    EXPECT_EQ(rig.takeSent(), hex("2d1400000000"));
}

TEST(SecureComm, PayloadsUnderTheChannelKey) {
    ProbeRig rig;
    rig.connect();
    // Without a key the result is an empty string, never the plain text.
    EXPECT_TRUE(rig.probe->encrypt("hello").empty()); // no key yet
    rig.fromScanner({BleCmd::response, BleInfo::aesKey, 0, encryptedKey("0123456789abcdef")});

    const std::string sealed = rig.probe->encrypt("hello");
    // 21 is a 16-byte prefix plus the five bytes of "hello": the ciphertext is as long as its
    // text, with no padding.
    ASSERT_EQ(sealed.size(), 21u);
    EXPECT_EQ(sealed.substr(8, 8), std::string(8, '\0'));
    // The scanner reads only the nonce: bytes 8 to 15 do not matter.
    QByteArray changed = QByteArray::fromStdString(sealed);
    // Index 9 lies in the ignored half of the prefix, so both payloads must decrypt to the same
    // text.
    changed[9] = 'x';
    for (const QByteArray& payload : {QByteArray::fromStdString(sealed), changed}) {
        EXPECT_EQ(rig.scanner->decrypt(payload), "hello");
        rig.fromScanner({BleCmd::response, BleInfo::testMsg, 0, payload});
        // decrypt() takes no argument and works on the message received last, so fromScanner() has
        // to come first.
        EXPECT_EQ(rig.probe->decrypt(), std::optional<std::string>("hello"));
    }
    // The list still holds the acknowledgement of the key; clearing it leaves the decrypt error as
    // the single entry.
    rig.handshakes.clear();
    // Sixteen bytes are the prefix alone, with no ciphertext behind it.
    rig.fromScanner({BleCmd::response, BleInfo::testMsg, 0, QByteArray(16, 'a')});
    EXPECT_FALSE(rig.probe->decrypt());
    ASSERT_EQ(rig.handshakes.size(), 1u);
    EXPECT_EQ(rig.handshakes[0].text, "Decrypt error");
}

TEST(SecureComm, PacketSizeAndPublicKeyHash) {
    ProbeRig rig;
    rig.connect();
    EXPECT_FALSE(rig.probe->setPacketSize(19));
    EXPECT_TRUE(rig.takeSent().isEmpty());
    EXPECT_TRUE(rig.probe->setPacketSize(185));
    // 185 is 0xb9, sent as the two payload bytes 00 b9 after the six-byte header. The refused 19
    // sent nothing.
    EXPECT_EQ(rig.takeSent(), hex("2d110000020000b9"));

    ASSERT_TRUE(rig.probe->sendPublicKeyHash());
    // The packet size message is the first one the scanner receives and the hash the second, so
    // back() is the hash only once both have arrived.
    ASSERT_TRUE(qov::test::processUntil([&] { return rig.scanner->received.size() == 2; }));
    const QByteArray hash = rig.scanner->received.back().payload;
    // The hash is taken over the PEM text itself and sent as lower-case hex: 20 bytes of SHA-1
    // give 40 characters.
    EXPECT_EQ(hash.toStdString(), sha1Hex(QByteArray::fromStdString(publicPem())));
    EXPECT_EQ(hash.size(), 40);
    EXPECT_EQ(hash, hash.toLower());
}

// connect() is left out on purpose here: a write must then return false, log its size (12 hex
// digits are 6 bytes) and leave the peripheral untouched.
TEST(SecureComm, NothingIsWrittenBeforeTheDeviceIsReady) {
    ProbeRig rig;
    test::LogLines logs;
    EXPECT_FALSE(rig.probe->write(hex("2d0500000000")));
    EXPECT_EQ(logs.count("error: Could not write 6 bytes to device as it is not ready"), 1);
    EXPECT_FALSE(rig.probe->resetHandshake());
    EXPECT_TRUE(rig.peripheral->writes.empty());
}

} // namespace
} // namespace qov::bluetooth
