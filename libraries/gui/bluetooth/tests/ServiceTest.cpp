/*
 * Checks the generic Service and the battery, temperature, device information and alert services
 * against a fake peripheral. A script lists the characteristics with their cached values, Link
 * connects to it, and link.port() supplies the port that the service under test wraps. Results are
 * read from the service's signals and state, and from the writes that the peripheral records.
 * Subscribing needs a port whose details are discovered, and results that come through the event
 * loop must be waited for.
 */
#include "gui/bluetooth/services/Service.h"
#include "gui/bluetooth/services/Alert.h"
#include "gui/bluetooth/services/Battery.h"
#include "gui/bluetooth/services/DeviceInformation.h"
#include "gui/bluetooth/services/Temperature.h"
#include "gui/bluetooth/tests/Support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::bluetooth {
namespace {

using test::Link;
using test::uuid16;

const QBluetoothUuid serviceId = uuid16(0xFFF0);
const QBluetoothUuid withCccd = uuid16(0xFFF1);
const QBluetoothUuid withoutCccd = uuid16(0xFFF2);
// Appears in no script, so looking up the characteristic itself fails, not just its descriptor.
const QBluetoothUuid missing = uuid16(0xFFF3);
const QBluetoothUuid cccd(QBluetoothUuid::ClientCharacteristicConfiguration);

// The last field says whether the characteristic has the configuration descriptor. One has it and
// two cached bytes, the other has neither, which covers both sides of the subscription and initial
// value tests.
fake::ServiceScript plainScript() {
    return {serviceId,
            QStringLiteral("plain"),
            {{withCccd, QByteArray("\x2a\x01", 2), true}, {withoutCccd, QByteArray(), false}}};
}

// Before discovery subscribeTo() fails and unsubscribe() succeeds. After it the results swap for a
// gap: a missing characteristic or descriptor is logged as an error, yet subscribeTo() returns
// true and unsubscribe() false.
TEST(Service, SubscribingAndUnsubscribingTreatGapsDifferently) {
    // Outcome and descriptor writes for each characteristic, before and after discovery.
    Link link({plainScript()});
    ServicePort* undiscovered = link.port(serviceId, false);
    Service before(undiscovered, nullptr);
    test::LogLines log;
    EXPECT_FALSE(before.subscribeTo(withCccd));
    EXPECT_TRUE(before.unsubscribe(withCccd));
    EXPECT_EQ(log.count("error: Attempt to subscribe to {0000fff1-0000-1000-8000-00805f9b34fb} "
                        "when service state is 1"),
              1);
    EXPECT_EQ(log.count("warn: Attempt to unsubscribe from"), 1);
    EXPECT_TRUE(link.peripheral->descriptorWrites.empty());

    Service s(link.port(serviceId), nullptr);
    // Two writes mean one to enable and one to disable; a gap must cause none.
    const struct {
        QBluetoothUuid characteristic;
        bool subscribed;
        bool unsubscribed;
        int writes;
    } cases[] = {
        {withCccd, true, true, 2}, {withoutCccd, true, false, 0}, {missing, true, false, 0}};
    for (const auto& c : cases) {
        // Emptied for each case, so that indexes 0 and 1 below belong to this case alone.
        link.peripheral->descriptorWrites.clear();
        EXPECT_EQ(s.subscribeTo(c.characteristic), c.subscribed);
        EXPECT_EQ(s.unsubscribe(c.characteristic), c.unsubscribed);
        ASSERT_EQ(int(link.peripheral->descriptorWrites.size()), c.writes);
        if (c.writes == 2) {
            // The descriptor holds a 16-bit little-endian value: 01 00 turns notifications on, 00
            // 00 turns them off.
            EXPECT_EQ(link.peripheral->descriptorWrites[0].value.toHex(), "0100");
            EXPECT_EQ(link.peripheral->descriptorWrites[0].descriptor, cccd);
            EXPECT_EQ(link.peripheral->descriptorWrites[1].value.toHex(), "0000");
        }
    }
    // Two lines for each gap, one from subscribeTo() and one from unsubscribe().
    EXPECT_EQ(log.count("error: Could not find descriptor for {0000fff2"), 2);
    EXPECT_EQ(log.count("error: Could not find characteristic for {0000fff3"), 2);

    // Without a service: as before discovery; stop names a null UUID.
    Service none(nullptr, nullptr);
    EXPECT_FALSE(none.subscribeTo(withCccd));
    EXPECT_TRUE(none.unsubscribe(withCccd));
    EXPECT_FALSE(none.init());
    QSignalSpy stopped(&none, &Service::disconnected);
    EXPECT_TRUE(none.stop());
    // stop() emits the signal before it returns; no events are processed in between.
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_TRUE(stopped[0][0].value<QBluetoothUuid>().isNull());
}

TEST(Service, InitialValueTakesTheFirstCachedByteOnly) {
    Link link({plainScript()});
    Service s(link.port(serviceId), nullptr);
    // 0x55 differs from both cached bytes (2a 01), so a value that was not written can be told
    // from one that was.
    std::uint8_t first = 0x55;
    std::uint8_t untouched = 0x55;
    s.subscribeTo(withCccd, &first);
    s.subscribeTo(withoutCccd, &untouched);
    EXPECT_EQ(first, 0x2A);
    // An empty cached value must leave the caller's variable as it was.
    EXPECT_EQ(untouched, 0x55);
}

TEST(Service, FollowsDiscoveryAndAConfirmedUnsubscription) {
    Link link({plainScript()});
    Service s(link.port(serviceId, false), nullptr);
    QSignalSpy up(&s, &Service::serviceConnected);
    QSignalSpy down(&s, &Service::disconnected);
    // The port is still undiscovered, so init() only starts the discovery; connected() turns true
    // later, from the event loop.
    EXPECT_TRUE(s.init());
    EXPECT_TRUE(s.isDiscovering());
    ASSERT_TRUE(qov::test::processUntil([&] { return up.size() == 1; }));
    EXPECT_TRUE(s.connected());
    EXPECT_EQ(up[0][0].value<QBluetoothUuid>(), serviceId);

    // A confirmed enabling write changes nothing; 00 00 on another descriptor neither.
    s.onDescWritten(cccd, QByteArray::fromHex("0100"));
    // The value alone is not enough: 00 00 counts as an unsubscription only on the configuration
    // descriptor.
    s.onDescWritten(uuid16(0x2901), QByteArray::fromHex("0000"));
    EXPECT_TRUE(s.connected());
    EXPECT_EQ(down.size(), 0);

    // The peer confirms 00 00 once: disconnected once.
    s.subscribeTo(withCccd);
    // The peer confirms the enabling write as well, so the single disconnected must come from this
    // second write.
    s.unsubscribe(withCccd);
    ASSERT_TRUE(qov::test::processUntil([&] { return down.size() == 1; }));
    // Lets any late second emission arrive before the count is checked again.
    qov::test::drainEvents();
    EXPECT_EQ(down.size(), 1);
    EXPECT_FALSE(s.connected());
}

// Of the two write errors only the descriptor one clears connected; a dropped link clears it too.
// None of them emits disconnected.
TEST(Service, ErrorsAndInvalidationClearConnected) {
    Link link({plainScript()});
    Service s(link.port(serviceId), nullptr);
    // The port finished discovery before s was created, so the state is handed in here to make s
    // connected.
    s.onStateChanged(QLowEnergyService::ServiceDiscovered);
    QSignalSpy down(&s, &Service::disconnected);
    link.peripheral->failService(serviceId, QLowEnergyService::CharacteristicWriteError);
    EXPECT_TRUE(s.connected());
    link.peripheral->failService(serviceId, QLowEnergyService::DescriptorWriteError);
    EXPECT_FALSE(s.connected());
    // Connected again, so that the dropped link has something to clear.
    s.onStateChanged(QLowEnergyService::ServiceDiscovered);
    link.peripheral->dropLink();
    EXPECT_FALSE(s.connected());
    EXPECT_EQ(down.size(), 0);
}

TEST(StandardServices, BatteryTakesOneByteUpTo100) {
    const struct {
        QByteArray value;
        int level;
    } cases[] = {{QByteArray::fromHex("64"), 100},  {QByteArray::fromHex("00"), 0},
                 {QByteArray::fromHex("65"), -1},   {QByteArray::fromHex("ff"), -1},
                 {QByteArray::fromHex("3200"), -1}, {QByteArray(), -1}};
    for (const auto& c : cases) {
        // -1 stands for a refused value. 0x64 is 100, the highest accepted level, and 0x65 is 101;
        // 32 00 is refused for its length although its first byte would be a valid 50.
        const auto got = Battery::accepted(c.value);
        EXPECT_EQ(got ? int(*got) : -1, c.level) << c.value.toHex().constData();
    }

    // At start from the cached value, then by notification; refused values change nothing.
    Link link({{Battery::uuid(), "battery", {{Battery::levelUuid(), QByteArray::fromHex("65")}}}});
    Battery battery(link.port(Battery::uuid()), nullptr);
    QSignalSpy data(&battery, &Battery::data);
    EXPECT_TRUE(battery.start());
    // The cached 0x65 is over 100, so the level stays at its initial 0, but start() still succeeds
    // and subscribes.
    EXPECT_EQ(battery.level(), 0);
    EXPECT_TRUE(link.peripheral->isSubscribed(Battery::levelUuid()));
    link.peripheral->notify(Battery::levelUuid(), QByteArray::fromHex("2a"));
    link.peripheral->notify(Battery::levelUuid(), QByteArray::fromHex("65"));
    link.peripheral->notify(Battery::levelUuid(), QByteArray::fromHex("1e00"));
    // Of the three notifications only 0x2a (42) passes: 0x65 is too high and 1e 00 too long.
    // Refused values emit no signal either.
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0][0].value<std::uint8_t>(), 42);
    EXPECT_EQ(battery.level(), 42);
    EXPECT_TRUE(battery.stop());
    EXPECT_FALSE(link.peripheral->isSubscribed(Battery::levelUuid()));
}

TEST(StandardServices, TemperatureReadsTheScannersFiveByteLayout) {
    // Bytes 1 and 2 are a signed big-endian temperature: ff38 is 65336, and 65336 - 65536 = -200.
    // The last byte is the level, 7. Four or six bytes are refused.
    const auto at = Temperature::accepted(QByteArray::fromHex("00ff380007"));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->first, -200);
    EXPECT_EQ(at->second, 7);
    EXPECT_FALSE(Temperature::accepted(QByteArray::fromHex("00ff3800")));
    EXPECT_FALSE(Temperature::accepted(QByteArray::fromHex("00ff38000700")));

    Link link({{Temperature::uuid(),
                "thermometer",
                {{Temperature::temperatureUuid(), QByteArray::fromHex("00ff3800")}}}});
    Temperature t(link.port(Temperature::uuid()), nullptr);
    QSignalSpy data(&t, &Temperature::data);
    EXPECT_TRUE(t.start());
    // The cached value has only four bytes, so both getters keep the values they had before any
    // reading.
    EXPECT_EQ(t.temp(), -1);
    EXPECT_EQ(t.level(), 0);
    // The aa and bb bytes show that positions 0 and 3 are ignored; 01 23 is the temperature and
    // 0x64 the level, 100.
    link.peripheral->notify(Temperature::temperatureUuid(), QByteArray::fromHex("aa0123bb64"));
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0][0].value<std::int16_t>(), 0x0123);
    EXPECT_EQ(data[0][1].value<std::uint8_t>(), 100);
}

// The values cover text cut at the first zero byte ("Maker"), an empty value, and a two-byte value
// that is kept whole.
TEST(StandardServices, DeviceInformationTextsAreCompleteWhenTheServiceConnects) {
    Link link({{DeviceInformation::uuid(),
                "device information",
                {{uuid16(0x2A29), QByteArray("Maker\0junk", 10), false},
                 {uuid16(0x2A24), QByteArray("M-1"), false},
                 {uuid16(0x2A25), QByteArray(), false},
                 {uuid16(0x2A23), QByteArray("system id"), false},
                 {uuid16(0x2A26), QByteArray("fw 2"), false},
                 {uuid16(0x2A50), QByteArray("\x02\x01", 2), false}}}});
    DeviceInformation dis(link.port(DeviceInformation::uuid(), false), nullptr);
    DisInfo seen;
    // The copy is taken inside the signal handler, so a text filled in only after serviceConnected
    // would be missing from it.
    QObject::connect(&dis, &Service::serviceConnected, [&] { seen = dis.info(); });
    dis.init();
    ASSERT_TRUE(qov::test::processUntil([&] { return dis.connected(); }));
    // Fields not set here must still have their defaults, so the empty 0x2A25 value and the 0x2A23
    // value may not show up in the result.
    DisInfo expected;
    expected.manufacturer = "Maker";
    expected.model = "M-1";
    expected.firmware = "fw 2";
    expected.pnpId = QString::fromUtf8("\x02\x01");
    EXPECT_EQ(seen, expected);
}

// alert(true) writes 02 and alert(false) writes 01, at once and without waiting for a response.
TEST(StandardServices, AlertWritesMildOrHighWithoutResponse) {
    Link link({{Alert::uuid(), "alert", {{Alert::levelUuid(), {}, false}}},
               {uuid16(0xFFF0), "other", {}}});
    Alert alert(link.port(Alert::uuid()), nullptr);
    alert.alert(true);
    alert.alert(false);
    const auto writes = link.peripheral->writes;
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].value.toHex(), "02");
    EXPECT_EQ(writes[1].value.toHex(), "01");
    EXPECT_EQ(writes[0].mode, QLowEnergyService::WriteWithoutResponse);

    // This service has no characteristics and the next one has no port at all; in both cases
    // alert() must return without writing.
    Alert without(link.port(uuid16(0xFFF0)), nullptr);
    without.alert(false);
    Alert none(nullptr, nullptr);
    none.alert(true);
    // Read from the live list, not from the copy above, so an extra write by either call would be
    // counted.
    EXPECT_EQ(link.peripheral->writes.size(), 2u);
}

} // namespace
} // namespace qov::bluetooth
