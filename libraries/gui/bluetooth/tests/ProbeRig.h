/*
 * Builds a probe and its scripted counterpart on one fake stack and records what the probe
 * announces. A test creates the rig, attaches its spies, calls connect() and then drives either
 * side: through the probe's methods, or with fromScanner() for packets coming in. takeSent()
 * returns what the application wrote since the last call, so tests call it once beforehand to
 * discard earlier traffic. The waiting helpers run the event loop, which the exchange needs to
 * make progress.
 */
#pragma once

// A scanner device connected to a fake peripheral with a scripted scanner behind its data
// exchange service, the user's settings as observable inputs, and the identity the tests
// share (made once per build tree).

#include "core/crypto/AppSSL.h"
#include "core/qt/PropertyQt.h"
#include "gui/bluetooth/fake/Scanner.h"
#include "gui/bluetooth/probe/Probe.h"
#include "gui/bluetooth/services/Alert.h"
#include "gui/bluetooth/services/Battery.h"
#include "gui/bluetooth/services/DeviceInformation.h"
#include "gui/bluetooth/services/Temperature.h"
#include "gui/bluetooth/tests/Support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

namespace qov::bluetooth::test {

inline const QString identityName = QStringLiteral("BluetoothTests");

/// The shared identity, loaded from a copy of its files.
inline std::shared_ptr<const AppSSL> sharedIdentity() {
    // Created before the identity and therefore removed after it. The certificate file is still
    // read after the identity has been constructed, so the directory has to stay until the process
    // ends.
    static QTemporaryDir root;
    // Initialised on the first call, so the rigs of one test program share one identity object and
    // the files are copied once.
    static const std::shared_ptr<const AppSSL> identity = [] {
        const QString dir = root.filePath(QStringLiteral("identity"));
        QDir().mkpath(dir);
        for (const char* name : {"pri.pem", "tls.crt"}) {
            QFile::copy(QDir(QStringLiteral(QOV_TEST_IDENTITY_DIR)).filePath(name),
                        QDir(dir).filePath(name));
        }
        return std::make_shared<const AppSSL>(QDir(dir), identityName);
    }();
    return identity;
}

/// The user's scanner settings.
class Settings : public QObject {
    Q_OBJECT

public:
    // The settings test compares these defaults byte for byte with the synchronisation payload, so
    // changing one here means changing the expected bytes there. For example, the stationary
    // timeout of 5 appears as 0a 05.
    Settings()
        : developer(this, &Settings::developerChanged, false),
          listenPolicy(this, &Settings::listenPolicyChanged, comm::ListenPolicy::research),
          autoBoot(this, &Settings::autoBootChanged, false),
          powerButton(this, &Settings::powerButtonChanged, false),
          soundEnabled(this, &Settings::soundEnabledChanged, false),
          wakeOnShake(this, &Settings::wakeOnShakeChanged, false),
          wifiSearch(this, &Settings::wifiSearchChanged, false),
          testProbe(this, &Settings::testProbeChanged, false),
          shutdownTimeout(this, &Settings::shutdownTimeoutChanged, 600),
          autoFreeze(this, &Settings::autoFreezeChanged, 0),
          stationaryTimeout(this, &Settings::stationaryTimeoutChanged, 5),
          buttonUp(this, &Settings::buttonUpChanged, comm::Button::disabled),
          buttonDown(this, &Settings::buttonDownChanged, comm::Button::freeze),
          buttonUpHold(this, &Settings::buttonUpHoldChanged, comm::ButtonHold::shutdown),
          buttonDownHold(this, &Settings::buttonDownHoldChanged, comm::ButtonHold::disabled) {}

    PropertyQt<bool> developer;
    PropertyQt<comm::ListenPolicy> listenPolicy;
    PropertyQt<bool> autoBoot;
    PropertyQt<bool> powerButton;
    PropertyQt<bool> soundEnabled;
    PropertyQt<bool> wakeOnShake;
    PropertyQt<bool> wifiSearch;
    PropertyQt<bool> testProbe;
    PropertyQt<int> shutdownTimeout;
    PropertyQt<int> autoFreeze;
    PropertyQt<int> stationaryTimeout;
    PropertyQt<comm::Button> buttonUp;
    PropertyQt<comm::Button> buttonDown;
    PropertyQt<comm::ButtonHold> buttonUpHold;
    PropertyQt<comm::ButtonHold> buttonDownHold;

signals:
    void developerChanged(bool);
    void listenPolicyChanged(comm::ListenPolicy);
    void autoBootChanged(bool);
    void powerButtonChanged(bool);
    void soundEnabledChanged(bool);
    void wakeOnShakeChanged(bool);
    void wifiSearchChanged(bool);
    void testProbeChanged(bool);
    void shutdownTimeoutChanged(int);
    void autoFreezeChanged(int);
    void stationaryTimeoutChanged(int);
    void buttonUpChanged(comm::Button);
    void buttonDownChanged(comm::Button);
    void buttonUpHoldChanged(comm::ButtonHold);
    void buttonDownHoldChanged(comm::ButtonHold);
};

/// The scanner's advertisement with manufacturer data under the scanner company id.
inline QBluetoothDeviceInfo scannerInfo(const QByteArray& data = QByteArray::fromHex("501e25")) {
    QBluetoothDeviceInfo info =
        fake::deviceInfo(QStringLiteral("00:11:22:33:44:66"), QStringLiteral("QOV-S123"));
    // A null array means an advertisement without manufacturer data. An empty array that is not
    // null would still be set.
    if (!data.isNull()) {
        info.setManufacturerData(scannerCompanyId, data);
    }
    return info;
}

// One announcement of the probe; the signal's first argument is left out when it is recorded.
struct Handshake {
    HandshakeMsg msg;
    QString text;
};

struct ProbeRig {
    std::shared_ptr<fake::Stack> stack = std::make_shared<fake::Stack>();
    // Declared before the probe and so destroyed after it. The probe is built on these properties
    // and follows later changes to them.
    Settings settings;
    fake::Peripheral* peripheral;
    std::unique_ptr<Probe> probe;
    std::unique_ptr<fake::Scanner> scanner;
    std::vector<Handshake> handshakes;
    std::vector<HandshakeError> errors;

    explicit ProbeRig(std::shared_ptr<const AppSSL> identity = sharedIdentity(),
                      const QBluetoothDeviceInfo& info = scannerInfo()) {
        peripheral = stack->add(info);
        // Has to be filled before connect(), which discovers what is listed here. The battery
        // service says 75 (hex 4b) while the advertisement says 80, so a test can tell which
        // source a level came from.
        peripheral->services = {
            {DeviceInformation::uuid(),
             "device information",
             {{uuid16(0x2A29), QByteArray("Maker"), false}}},
            {Battery::uuid(), "battery", {{Battery::levelUuid(), QByteArray::fromHex("4b")}}},
            {Alert::uuid(), "alert", {{Alert::levelUuid(), {}, false}}},
            dataExchangeScript(),
        };
        scanner = std::make_unique<fake::Scanner>(peripheral);
        probe = std::make_unique<Probe>(
            std::move(identity), QStringLiteral("u1"), settings.developer, settings.listenPolicy,
            settings.autoBoot, settings.powerButton, settings.soundEnabled, settings.wakeOnShake,
            settings.wifiSearch, settings.testProbe, settings.shutdownTimeout, settings.autoFreeze,
            settings.stationaryTimeout, settings.buttonUp, settings.buttonDown,
            settings.buttonUpHold, settings.buttonDownHold, info, nullptr, stack);
        // The lambda keeps a pointer to the rig. That holds because the rig cannot be copied or
        // moved, having a QObject as a member. Rig and probe share a thread, so messages are
        // recorded in the order they are emitted.
        QObject::connect(probe.get(), &Probe::handshake, probe.get(),
                         [this](QString, HandshakeMsg msg, QString text) {
                             handshakes.push_back({msg, text});
                         });
        QObject::connect(probe.get(), &Probe::error, probe.get(),
                         [this](QString, HandshakeError e) { errors.push_back(e); });
    }

    /// Connects and waits until every service is up.
    void connect() {
        // A failed ASSERT returns from connect() alone, and the test goes on with a device that is
        // not ready.
        ASSERT_TRUE(probe->connectToDevice());
        ASSERT_TRUE(qov::test::processUntil([&] { return probe->isReady(); }));
        ASSERT_EQ(probe->linkState(), Probe::LinkState::ready);
    }

    /// Waits until the data exchange service has sent everything it was given.
    void settle() {
        // Stays null on an alert-only connection, which has no data exchange service. There is
        // then nothing to wait for.
        const DataExchange* exchange = nullptr;
        for (const Service* s : probe->services()) {
            if (const auto* d = qobject_cast<const DataExchange*>(s)) {
                exchange = d;
            }
        }
        if (exchange != nullptr) {
            // Both conditions are needed: the queue can be empty while the last item is still on
            // its way.
            EXPECT_TRUE(qov::test::processUntil(
                [&] { return !exchange->busy() && exchange->queued() == 0; }));
        }
    }

    /// The bytes written to the scanner so far, and forgets them.
    QByteArray takeSent() {
        // Settling first matters, since bytes still queued would otherwise be missing here and
        // turn up in the next call.
        settle();
        const QByteArray bytes = peripheral->bytesWrittenTo(DataExchange::txUuid());
        // Clears the writes to all characteristics, not just those returned.
        peripheral->writes.clear();
        return bytes;
    }

    /// Sends a packet from the scanner and waits until the application has taken it.
    void fromScanner(const fake::Packet& packet) {
        // Read before sending, because chunks may be counted as soon as send() runs.
        const int before = scanner->chunksToApplication;
        scanner->send(packet);
        // Rounds up. A six-byte header with 30 bytes of payload makes 36 bytes, and at 20 bytes a
        // chunk (36 + 19) / 20 gives 2.
        const int chunks = (packet.bytes().size() + scanner->chunkSize - 1) / scanner->chunkSize;
        // Waits for the exact count, so the script should not be sending anything else at the same
        // time.
        ASSERT_TRUE(qov::test::processUntil(
            [&] { return scanner->chunksToApplication == before + chunks; }));
        // Lets work that the last chunk has queued run before the caller checks results.
        qov::test::drainEvents();
    }

    // Matches the whole text and ignores position, so order has to be checked by index instead.
    bool saw(HandshakeMsg msg, const QString& text) const {
        for (const Handshake& h : handshakes) {
            if (h.msg == msg && h.text == text) {
                return true;
            }
        }
        return false;
    }
};

inline QByteArray hex(const char* text) {
    // Characters that are not hex digits are skipped by fromHex(), so a mistyped one shortens the
    // result without an error.
    return QByteArray::fromHex(text);
}

} // namespace qov::bluetooth::test
