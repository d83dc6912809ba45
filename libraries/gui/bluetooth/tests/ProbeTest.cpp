// The scanner device: advertisement, link state, the dispatch of what the scanner sends,
// settings, maintenance commands and monitoring.

#include "core/crypto/SslManager.h"
#include "core/thread/FunctionQueue.h"
#include "gui/bluetooth/tests/ProbeRig.h"

#include <QSignalSpy>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace qov::bluetooth {
namespace {

using comm::BleCmd;
using comm::BleInfo;
using qov::test::processUntil;
using test::hex;
using test::ProbeRig;

TEST(ProbeAdvertisement, DecodesTheStatusBytes) {
    // Names the fields in the order the table fills them: the advertisement in hex, then what the
    // parser must make of it.
    struct Case {
        const char* data;
        int battery, temperature, low, mid;
        bool flag;
        int high;
        std::uint32_t word;
    };
    // In the second row 78 and c8 are 120 and 200, both cut to 100; read as signed, c8 would be
    // negative. c0 has just its top two bits set and gives a high status of 3. The status word
    // needs 04 in the fourth byte and four more bytes, highest first: 00000100 is 256. With 05
    // instead of 04, or with three bytes, it stays 0.
    const Case cases[] = {
        {"501e25", 80, 30, 2, 0, true, 0, 0},
        // Levels are unsigned and capped at 100.
        {"78c8c0", 100, 100, 0, 0, false, 3, 0},
        {"6432000400000100", 100, 50, 0, 0, false, 0, 256},
        {"6432000500000100", 100, 50, 0, 0, false, 0, 0},
        {"64320004000001", 100, 50, 0, 0, false, 0, 0},
        {"00001a", 0, 0, 2, 3, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto a = parseProbeAdvertisement(test::scannerInfo(hex(c.data)));
        // Fatal, because the checks below dereference the result.
        ASSERT_TRUE(a);
        EXPECT_EQ(a->battery, c.battery);
        EXPECT_EQ(a->temperatureLevel, c.temperature);
        EXPECT_EQ(a->statusLow, c.low);
        EXPECT_EQ(a->statusMid, c.mid);
        EXPECT_EQ(a->statusFlag, c.flag);
        EXPECT_EQ(a->statusHigh, c.high);
        EXPECT_EQ(a->statusWord, c.word);
    }
    // Two bytes are one short of battery, temperature and status, so there is no result at all
    // rather than a partial one.
    EXPECT_FALSE(parseProbeAdvertisement(test::scannerInfo(hex("5014"))));
    EXPECT_FALSE(parseProbeAdvertisement(test::scannerInfo(QByteArray())));

    // Under another company identifier, that identifier's bytes lead the data.
    QBluetoothDeviceInfo other =
        fake::deviceInfo(QStringLiteral("00:11:22:33:44:77"), QStringLiteral("QOV-S9"));
    // Identifiers are stored low byte first, so 1234 leads as 34 12. Together with the 00 that
    // makes the three bytes the parser needs: battery 52, temperature level 18, status 0.
    other.setManufacturerData(0x1234, hex("00"));
    const auto a = parseProbeAdvertisement(other);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->battery, 0x34);
    EXPECT_EQ(a->temperatureLevel, 0x12);
    EXPECT_EQ(a->statusLow, 0);
}

TEST(ProbeAdvertisement, HighStatusWaitsForTheFirstUpdate) {
    // The constructor takes this advertisement, and the first two updates below repeat it
    // unchanged.
    ProbeRig rig(test::sharedIdentity(), test::scannerInfo(hex("5014e5")));
    EXPECT_EQ(rig.probe->advert().battery, 80);
    EXPECT_EQ(rig.probe->advert().statusLow, 2);
    EXPECT_FALSE(rig.probe->statusHighSet());
    // Identical data still counts as an update here, since it is the first to set the high status.
    // The next identical one returns false.
    EXPECT_TRUE(rig.probe->updateAdvertisement(test::scannerInfo(hex("5014e5"))));
    EXPECT_TRUE(rig.probe->statusHighSet());
    EXPECT_FALSE(rig.probe->updateAdvertisement(test::scannerInfo(hex("5014e5"))));
    // The same three bytes followed by 04 and a status word of 1: the word alone is enough for a
    // change.
    EXPECT_TRUE(rig.probe->updateAdvertisement(test::scannerInfo(hex("5014e50400000001"))));
    EXPECT_EQ(rig.probe->advert().statusWord, 1u);
    // Too short to be parsed, which counts as no update.
    EXPECT_FALSE(rig.probe->updateAdvertisement(test::scannerInfo(hex("5014"))));

    ProbeRig bare(test::sharedIdentity(), test::scannerInfo(hex("5014")));
    // A probe built from data that cannot be parsed starts with a default advertisement instead of
    // failing.
    EXPECT_EQ(bare.probe->advert(), ProbeAdvertisement());
}

TEST(Probe, LinkStatesFollowTheLinkAndTheScanner) {
    ProbeRig rig;
    QSignalSpy ready(rig.probe.get(), &Probe::deviceReady);
    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::idle);
    std::optional<Probe::LinkState> atLink;
    // Starts as true, so the later check for false also proves that the lambda has set it.
    bool canAtLink = true;
    // Looks at the probe inside the connected signal, when the link is up but its services are
    // not.
    QObject::connect(rig.probe.get(), &Device::connected, rig.probe.get(), [&] {
        atLink = rig.probe->linkState();
        // This question is what announces waitForHandshake, the one message expected below.
        // Connecting by itself announces nothing.
        canAtLink = rig.probe->canExchangeData();
    });
    ASSERT_TRUE(rig.probe->connectToDevice());
    ASSERT_TRUE(processUntil([&] { return atLink.has_value(); }));
    EXPECT_EQ(*atLink, Probe::LinkState::linking);
    EXPECT_FALSE(canAtLink);
    ASSERT_EQ(rig.handshakes.size(), 1u);
    EXPECT_EQ(rig.handshakes[0].msg, HandshakeMsg::waitForHandshake);

    ASSERT_TRUE(processUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::ready);
    // 4b comes from the battery service; the advertisement said 50.
    EXPECT_EQ(ready[0][1].value<std::uint8_t>(), 0x4b);
    EXPECT_EQ(ready[0][4].value<DisInfo>().manufacturer, "Maker");
    // The peripheral lists the alert service third, yet the probe has it first, so the probe
    // orders its services itself.
    EXPECT_EQ(rig.probe->services().front()->serviceUuid(), Alert::uuid());

    ASSERT_TRUE(rig.probe->powerOn());
    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::poweringOn);
    // Switched off before the event loop runs again, so that the script does not carry the
    // handshake on and change the state under the loop below.
    rig.scanner->runHandshake = false;
    // Each of these commands ends the powering-on phase and leaves the device ready. For auth this
    // holds even with value 1, which is not an error: it does not make the link authenticated.
    for (const BleCmd cmd : {BleCmd::auth, BleCmd::error, BleCmd::shutdown}) {
        // Needed from the second round on, as the previous command has put the state back to
        // ready.
        rig.probe->powerOn();
        EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::poweringOn);
        rig.fromScanner({cmd, BleInfo::none, 1, {}});
        EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::ready) << int(cmd);
    }
    rig.peripheral->dropLink();
    ASSERT_TRUE(processUntil([&] { return !rig.probe->isConnected(); }));
    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::idle);
}

TEST(Probe, DispatchOfWhatTheScannerSends) {
    ProbeRig rig;
    // With the script silent, the packets and messages below come from the dispatch alone.
    rig.scanner->runHandshake = false;
    rig.connect();
    QSignalSpy settings(rig.probe.get(), &Probe::settingValue);
    QSignalSpy infos(rig.probe.get(), &Probe::deviceInfoValue);
    QSignalSpy country(rig.probe.get(), &Probe::countryCode);
    QSignalSpy low(rig.probe.get(), &Probe::lowBattery);
    QSignalSpy hot(rig.probe.get(), &Probe::tooHot);
    QSignalSpy down(rig.probe.get(), &Probe::shuttingDown);

    rig.fromScanner({BleCmd::auth, BleInfo::none, 1, {}});
    EXPECT_TRUE(rig.errors.empty());
    // The probe translates these into errors for the public key, the time and the user, in this
    // order.
    for (const int value : {2, 4, 5}) {
        rig.fromScanner({BleCmd::auth, BleInfo::none, std::uint8_t(value), {}});
    }
    // 1 to 5 have errors of their own. 9 is unknown and is reported as lost communication, the
    // same as 3.
    for (const int value : {1, 2, 3, 4, 5, 9}) {
        rig.fromScanner({BleCmd::error, BleInfo::none, std::uint8_t(value), {}});
    }
    using E = HandshakeError;
    EXPECT_EQ(rig.errors,
              (std::vector<E>{E::invalidPublicKeySent, E::invalidTimeSent, E::invalidUserSent,
                              E::imagingError, E::initializationError, E::lostCommunication,
                              E::softwareUpdateError, E::failedToBoot, E::lostCommunication}));

    // Drops what the first part wrote and announced, since the counts below are exact.
    rig.takeSent();
    rig.handshakes.clear();
    rig.fromScanner({BleCmd::version, BleInfo::none, 12, {}});
    rig.fromScanner({BleCmd::booted, BleInfo::none, 0, {}});
    rig.fromScanner({BleCmd::swUpdate, BleInfo::none, 0, {}});
    rig.fromScanner({BleCmd::response, BleInfo::ssid, 0, "ward-5"});
    rig.fromScanner({BleCmd::response, BleInfo::log, 0, "scanner log"});
    // One message for each of the five packets, including the command the probe does not know.
    ASSERT_EQ(rig.handshakes.size(), 5u);
    EXPECT_TRUE(rig.saw(HandshakeMsg::versionReceived, "12"));
    EXPECT_EQ(rig.handshakes[1].msg, HandshakeMsg::booted);
    EXPECT_TRUE(rig.saw(HandshakeMsg::error, "Unknown Command"));
    EXPECT_TRUE(rig.saw(HandshakeMsg::info, "Latest SSID: ward-5"));
    EXPECT_TRUE(rig.saw(HandshakeMsg::log, "scanner log"));
    // Two notify packets for five received: not each packet is answered.
    EXPECT_EQ(rig.takeSent(), hex("2d0b00000000") + hex("2d0b00000000"));

    rig.fromScanner({BleCmd::response, BleInfo::stationaryTimeout, 30, {}});
    rig.fromScanner({BleCmd::response, BleInfo::caseTemp0, 30, {}});
    rig.fromScanner({BleCmd::response, BleInfo::fwRev, 0, "1.2.3"});
    rig.fromScanner({BleCmd::response, BleInfo::countryCode, 0, "DE"});
    rig.fromScanner({BleCmd::lowBattery, BleInfo::none, 0, {}});
    rig.fromScanner({BleCmd::tooHot, BleInfo::none, 0, {}});
    rig.fromScanner({BleCmd::shutdown, BleInfo::none, 0, {}});
    // Two items with the value 30 came in, but caseTemp0 is announced neither as a setting nor as
    // device information.
    ASSERT_EQ(settings.size(), 1);
    // The enum is read through the variant's raw pointer, so the cast must name exactly the type
    // the signal carries.
    EXPECT_EQ(*static_cast<const BleInfo*>(settings[0][1].constData()), BleInfo::stationaryTimeout);
    EXPECT_EQ(settings[0][2].value<std::uint8_t>(), 30);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos[0][2].toString(), "1.2.3");
    // The country code has a signal of its own and does not count among the settings above.
    ASSERT_EQ(country.size(), 1);
    EXPECT_EQ(country[0][1].toString(), "DE");
    EXPECT_EQ(low.size(), 1);
    EXPECT_EQ(hot.size(), 1);
    EXPECT_EQ(down.size(), 1);
    // Seven packets came in since the last takeSent(), and one notify packet went out.
    EXPECT_EQ(rig.takeSent(), hex("2d0b00000000"));
}

TEST(Probe, TwoPacketsInOneChunkAndATruncatedOne) {
    ProbeRig rig;
    rig.scanner->runHandshake = false;
    rig.scanner->chunkSize = 64;
    rig.connect();
    QSignalSpy low(rig.probe.get(), &Probe::lowBattery);
    QSignalSpy hot(rig.probe.get(), &Probe::tooHot);
    const QByteArray two = fake::Packet{BleCmd::lowBattery, BleInfo::none, 0, {}}.bytes() +
                           fake::Packet{BleCmd::tooHot, BleInfo::none, 0, {}}.bytes();
    // Bypasses the scanner's send() to place two six-byte packets in one notification. Both
    // signals must be out when notify() returns, so the parser has to go on after the first
    // packet.
    ASSERT_TRUE(rig.peripheral->notify(DataExchange::rxUuid(), two));
    EXPECT_EQ(low.size(), 1);
    EXPECT_EQ(hot.size(), 1);

    test::LogLines logs;
    // Header and payload are 2055 bytes. A chunk of 2100 carries them at once, so the packet is
    // refused for its length and not for missing data.
    rig.scanner->chunkSize = 2100;
    rig.fromScanner({BleCmd::response, BleInfo::log, 0, QByteArray(2049, 'a')});
    // The user hears nothing of the dropped packet; the log line is the only trace.
    EXPECT_TRUE(rig.handshakes.empty());
    EXPECT_EQ(logs.count("error: Dropped a packet longer than a packet can hold: response, log, "
                         "announcing 2049 bytes"),
              1);
}

TEST(Probe, AnswersThatCannotBeGiven) {
    ProbeRig rig;
    rig.scanner->runHandshake = false;
    rig.connect();
    test::LogLines logs;
    // No handshake has run, so there is no key to encrypt the time with.
    rig.fromScanner({BleCmd::request, BleInfo::time, 0, {}});
    // No network configuration has been stored, so this request and the next have nothing to
    // answer with and are only logged.
    rig.fromScanner({BleCmd::request, BleInfo::apSettings, 0, {}});
    rig.fromScanner({BleCmd::request, BleInfo::wfTestInfo, 0, {}});
    // Thirty plain bytes where encrypted ones are expected, and no key to read them with.
    rig.fromScanner({BleCmd::response, BleInfo::networkInfo, 0, QByteArray(30, 'n')});
    // Checks just the beginning: a handshake reset must be the first thing written, and more may
    // follow it.
    EXPECT_TRUE(rig.takeSent().startsWith(hex("2d1700000000")));
    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::ready);
    EXPECT_TRUE(rig.saw(HandshakeMsg::error, "Time Encrypt"));
    EXPECT_EQ(logs.count("error: cannot send empty ap network configuration"), 1);
    EXPECT_EQ(logs.count("error: Cannot send empty WiFi PLT test info"), 1);
    EXPECT_EQ(logs.count("error: error getting network information"), 1);
}

TEST(Probe, ACertificateTooLargeForOnePacketIsNotSent) {
    // A directory of its own, because the certificate is altered below and the shared identity
    // serves other tests.
    QTemporaryDir dir;
    for (const char* name : {"pri.pem", "tls.crt"}) {
        QFile::copy(QDir(QStringLiteral(QOV_TEST_IDENTITY_DIR)).filePath(name), dir.filePath(name));
    }
    // Built while the files are still intact. The certificate is lengthened afterwards, so the
    // size that counts is the one found when sending.
    const auto identity = std::make_shared<const AppSSL>(QDir(dir.path()), test::identityName);
    {
        // The enclosing block matters: the file is closed at its end, which writes the buffered
        // bytes before the probe reads them.
        QFile cert(dir.filePath("tls.crt"));
        ASSERT_TRUE(cert.open(QIODevice::Append));
        cert.write(QByteArray(2100, '#'));
    }
    ProbeRig rig(identity);
    rig.connect();
    EXPECT_FALSE(rig.probe->sendCertTLS());
    EXPECT_TRUE(rig.saw(HandshakeMsg::error, "No TLS Cert"));
    // Nothing at all may go out, not even a first part of the certificate.
    EXPECT_TRUE(rig.takeSent().isEmpty());
}

TEST(ProbeSettings, SynchronisationPayload) {
    ProbeRig rig;
    EXPECT_EQ(rig.probe->settingsPayload("DE"), [] {
        // 28 is the id of the country code and 44 45 are the letters "DE". After them come 14
        // pairs of id and value, such as 44 03 for the listen policy, 20 00 for the sound and 0a
        // 05 for the stationary timeout.
        const QByteArray b = hex("2844454403220046002000"
                                 "4c004a003900265827000a05"
                                 "1f004801"
                                 "47014b00");
        return std::vector<std::uint8_t>(b.begin(), b.end());
    }());
    const auto without = rig.probe->settingsPayload("");
    // An empty country code is left out with its id, so the 14 pairs remain and the first id, 44,
    // moves to the front.
    ASSERT_EQ(without.size(), 28u);
    EXPECT_EQ(without[0], 0x44);

    // The slots keep what the properties announce, read at the next synchronisation.
    rig.settings.soundEnabled.set(true);
    rig.settings.listenPolicy.set(comm::ListenPolicy::global);
    rig.settings.buttonUpHold.set(comm::ButtonHold::userDefined);
    const auto changed = rig.probe->settingsPayload("");
    // Ids are at even positions and values at odd ones. Position 1 is the listen policy, going
    // from 3 to 2, position 7 the sound, from 0 to 1, and position 25 the held up button, from 1
    // to 2.
    EXPECT_EQ(changed[1], 2);
    EXPECT_EQ(changed[7], 1);
    EXPECT_EQ(changed[25], 2);
}

TEST(ProbeSettings, ProgrammingAndMaintenancePackets) {
    ProbeRig rig;
    rig.scanner->runHandshake = false;
    rig.connect();
    struct Case {
        const char* name;
        std::function<bool(Probe&)> call;
        const char* sent;
    };
    // The expected bytes are 2d, command, item, value, then the payload length with its low byte
    // first: "JP" gives 02 00 and 4a 50. The value is a single byte, so 300 (hex 12c) is sent as
    // 2c and 258 as 02. setLed(3, 5) packs both arguments into 35, and monitoring on or off
    // differs in one bit, 17 against 07.
    const Case cases[] = {
        {"sound", [](Probe& p) { return p.programSetting(BleInfo::soundEnabled, 5, ""); },
         "2d0220010000"},
        {"country", [](Probe& p) { return p.programSetting(BleInfo::countryCode, 0, "JP"); },
         "2d02280002004a50"},
        {"battLow", [](Probe& p) { return p.programSetting(BleInfo::battLow, 300, ""); },
         "2d02232c0000"},
        {"request", [](Probe& p) { return p.requestSetting(BleInfo::psFreq); }, "2d014d000000"},
        {"serial", [](Probe& p) { return p.programDeviceInfo(BleInfo::serialNo, "A1"); },
         "2d02190002004131"},
        {"factory", [](Probe& p) { return p.factoryReset(); }, "2d1400020000"},
        {"wipeWifi", [](Probe& p) { return p.wipeWifi(); }, "2d1400010000"},
        {"wipeTest", [](Probe& p) { return p.wipeTestSw(); }, "2d1400030000"},
        {"led", [](Probe& p) { return p.setLed(3, 5); }, "2d0400350000"},
        {"bt test", [](Probe& p) { return p.btPltTest(6, 2); }, "2d1f000002000602"},
        {"monitor on", [](Probe& p) { return p.setMonitoring(true); }, "2d1600170000"},
        {"monitor off", [](Probe& p) { return p.setMonitoring(false); }, "2d1600070000"},
        {"battery off", [](Probe& p) { return p.shutdownBattery(); }, "2d2200000000"},
        {"ap", [](Probe& p) { return p.apReconfig("ap"); }, "2d0900000000"},
        {"msp", [](Probe& p) { return p.setMspLogging(258); }, "2d023a020000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the record, so that each comparison covers one call.
        rig.takeSent();
        EXPECT_TRUE(c.call(*rig.probe));
        EXPECT_EQ(rig.takeSent(), hex(c.sent));
    }
    // The probe takes over the new serial number when it sends it. The script is silent, so no
    // answer from the scanner can be the source.
    EXPECT_EQ(rig.probe->serial(), "A1");
    EXPECT_EQ(rig.probe->deviceInfo().serial, "A1");
    // The "ap" packet above carries no text. The text is kept here instead, for when the scanner
    // asks for it.
    EXPECT_EQ(rig.probe->pendingText(), "ap");

    test::LogLines logs;
    // caseTemp0 can be neither set nor programmed as device information. Both calls are refused
    // before anything is written, and each leaves a log line.
    EXPECT_FALSE(rig.probe->programSetting(BleInfo::caseTemp0, 1, ""));
    EXPECT_FALSE(rig.probe->programDeviceInfo(BleInfo::caseTemp0, "x"));
    // Reconfiguring the network needs an authenticated link.
    EXPECT_FALSE(rig.probe->networkReconfig("ward"));
    EXPECT_TRUE(rig.takeSent().isEmpty());
    EXPECT_EQ(logs.count("error: invalid device setting for programming: caseTemp0"), 1);
    EXPECT_EQ(logs.count("error: invalid device information id: caseTemp0"), 1);
}

TEST(ProbeSettings, CommandsWaitForTheHandshake) {
    ProbeRig rig;
    rig.connect();
    ASSERT_TRUE(rig.probe->powerOn());
    // Stops the script before the event loop runs again, which leaves the handshake begun but not
    // finished.
    rig.scanner->runHandshake = false;
    rig.takeSent();
    rig.handshakes.clear();
    EXPECT_FALSE(rig.probe->factoryReset());
    EXPECT_FALSE(rig.probe->readMonitor());
    EXPECT_FALSE(rig.probe->alert(true));
    // Each refused call announces waitForHandshake once, so three calls give three messages.
    EXPECT_EQ(rig.handshakes.size(), 3u);
    EXPECT_EQ(rig.handshakes[0].msg, HandshakeMsg::waitForHandshake);
    // Powering off needs only a ready device.
    EXPECT_TRUE(rig.probe->powerOff());
    EXPECT_EQ(rig.takeSent(), hex("2d0700000000"));
    // Powering off also gives up the pending handshake, so the device is ready and not still
    // powering on.
    EXPECT_EQ(rig.probe->linkState(), Probe::LinkState::ready);
}

TEST(ProbeMonitoring, RequestsAndReadingTexts) {
    ProbeRig rig;
    rig.scanner->runHandshake = false;
    rig.connect();
    rig.takeSent();
    ASSERT_TRUE(rig.probe->readMonitor());
    // A single call asks for 29 items, one packet each. The checks after it fix the first item,
    // 12, and the last, 5d.
    ASSERT_TRUE(processUntil([&] { return rig.scanner->received.size() == 29; }));
    EXPECT_EQ(rig.scanner->received.front().bytes(), hex("2d0112000000"));
    EXPECT_EQ(rig.scanner->received.back().bytes(), hex("2d015d000000"));

    struct Case {
        BleInfo item;
        const char* payload;
        const char* text;
    };
    // Numbers come with the low byte first and may be negative. 0a0f is 3850, 38ff is -200. Most
    // voltages are in thousandths: 0807 is 1800 or 1.8V, f2f2 is -3342 or -3.342V. VPP is in
    // hundredths, so e803, which is 1000, reads 10V.
    const Case cases[] = {
        {BleInfo::batteryVoltage, "0a0f", "Battery Data: Voltage: 3850mV"},
        {BleInfo::batteryCurrent, "38ff", "Battery Data: Current: -200mA"},
        {BleInfo::batteryLevel, "05", "Battery Data: Level: 0%"},
        {BleInfo::batteryCycles, "0700", "Battery Data: Discharge Cycles: 7x"},
        {BleInfo::voltVpp, "e803", "Voltage Data: VPP: 10V"},
        {BleInfo::voltPs1v8, "0807", "Voltage Data: PS 1.8: 1.8V"},
        {BleInfo::voltTxM3v3, "f2f2", "Voltage Data: TX -3.3: -3.342V"},
    };
    for (const Case& c : cases) {
        rig.handshakes.clear();
        rig.fromScanner({BleCmd::response, c.item, 0, hex(c.payload)});
        ASSERT_EQ(rig.handshakes.size(), 1u) << c.text;
        EXPECT_EQ(rig.handshakes[0].msg, HandshakeMsg::info);
        EXPECT_EQ(rig.handshakes[0].text, c.text);
    }
    test::LogLines logs;
    // A voltage is not a battery item. The method refuses it with a log line instead of passing it
    // on.
    EXPECT_FALSE(rig.probe->manageBatteryFeedback(BleInfo::voltVpp));
    EXPECT_EQ(logs.count("error: unknown battery feedback: voltVpp"), 1);
}

} // namespace
} // namespace qov::bluetooth

namespace qov::bluetooth {
namespace {

TEST(Probe, SignalsAndSlotsCrossQueuedConnections) {
    ProbeRig rig;
    for (const char* name :
         {"bluetooth::HandshakeError", "HandshakeError", "HandshakeMsg", "probe::Network",
          "comm::ListenPolicy", "comm::Availability", "comm::Button", "comm::ButtonHold"}) {
        // Zero means an unknown name. Queued connections look argument types up by the spelling
        // used in the signal, which is why HandshakeError is registered both with and without its
        // namespace.
        EXPECT_NE(QMetaType::type(name), 0) << name;
    }
    rig.scanner->runHandshake = false;
    rig.connect();

    QObject receiver;
    std::vector<HandshakeError> queued;
    // A queued connection copies the arguments and delivers them from the event loop, so this
    // works only if the types are registered.
    QObject::connect(
        rig.probe.get(), &SecureComm::error, &receiver,
        [&](QString, HandshakeError e) { queued.push_back(e); }, Qt::QueuedConnection);
    rig.fromScanner({comm::BleCmd::auth, comm::BleInfo::none, 4, {}});
    ASSERT_TRUE(processUntil([&] { return !queued.empty(); }));
    EXPECT_EQ(queued[0], HandshakeError::invalidTimeSent);

    // The identity manager's report reaches the channel, which drops its key.
    rig.fromScanner({comm::BleCmd::response, comm::BleInfo::aesKey, 0,
                     QByteArray::fromStdString(ssl::encryptWithPublicKey(
                         "0123456789abcdef", test::sharedIdentity()->publicKeyPem()))});
    ASSERT_TRUE(rig.probe->hasAesKey());
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&receiver);
    SslManager manager(queue);
    // Connected by text, so the type has to be written in full as both declarations spell it. A
    // mismatch would show only at run time, as a connection that is not made.
    QObject::connect(&manager, SIGNAL(ssl(std::shared_ptr<const qov::AppSSL>)), rig.probe.get(),
                     SLOT(onSsl(std::shared_ptr<const qov::AppSSL>)), Qt::QueuedConnection);
    emit manager.ssl(test::sharedIdentity());
    // Delivery is queued, so the key is still there right after the emit and goes once the event
    // loop runs.
    EXPECT_TRUE(processUntil([&] { return !rig.probe->hasAesKey(); }));
}

} // namespace
} // namespace qov::bluetooth

namespace qov::bluetooth {
namespace {

TEST(Probe, AnAlertOnlyConnectionTakesOnlyTheAlertService) {
    ProbeRig rig;
    // Has to come before connecting, since it decides which services the connection takes.
    EXPECT_TRUE(rig.probe->prepareAlertOnly());
    rig.connect();
    ASSERT_EQ(rig.probe->services().size(), 1u);
    EXPECT_EQ(rig.probe->services().front()->serviceUuid(), Alert::uuid());
    EXPECT_FALSE(rig.probe->prepareAlertOnly()); // already connected
    EXPECT_TRUE(rig.probe->canAlert());
    // The alert works without a handshake here, whereas in the middle of one it is refused.
    EXPECT_TRUE(rig.probe->alert(true));
    // Without the data exchange service nothing can be written.
    EXPECT_FALSE(rig.probe->powerOn());

    rig.peripheral->dropLink();
    ASSERT_TRUE(processUntil([&] { return !rig.probe->isConnected(); }));
    // The restriction ends with the link, so the next connection takes all four services again.
    EXPECT_FALSE(rig.probe->alertOnly());
    rig.connect();
    EXPECT_EQ(rig.probe->services().size(), 4u);
}

TEST(Probe, BatteryAndTemperatureChangesAreAnnouncedOnce) {
    ProbeRig rig;
    QSignalSpy battery(rig.probe.get(), &Probe::batteryLevel);
    QSignalSpy temperature(rig.probe.get(), &Probe::temperatureLevel);
    rig.probe->onBattery(80); // the advertised level
    rig.probe->onBattery(81);
    rig.probe->onBattery(81);
    // The advertisement already gave level 30, and a temperature of 0 is the starting value, so
    // this changes nothing. The next call changes the temperature and the last one the level,
    // which makes two announcements.
    rig.probe->onTemperature(0, 30);
    rig.probe->onTemperature(36, 30);
    rig.probe->onTemperature(36, 31);
    EXPECT_EQ(battery.size(), 1);
    EXPECT_EQ(temperature.size(), 2);
    EXPECT_EQ(rig.probe->temperature(), 36);
    // The level reported by the service replaces the one from the advertisement.
    EXPECT_EQ(rig.probe->advert().temperatureLevel, 31);
}

TEST(Probe, AlertBeforeTheDeviceIsReadyAsksNothingOfTheHandshake) {
    ProbeRig rig;
    EXPECT_FALSE(rig.probe->alert(false));
    EXPECT_FALSE(rig.probe->canAlert());
    // Unlike a refusal during the handshake, this one is silent: with no connection there is no
    // handshake to wait for.
    EXPECT_TRUE(rig.handshakes.empty());
}

} // namespace
} // namespace qov::bluetooth
