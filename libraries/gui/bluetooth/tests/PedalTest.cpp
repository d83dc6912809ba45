/*
 * Runs the foot pedal device against a fake Bluetooth stack. The rig fills a peripheral with
 * services and then builds the pedal on the same stack. A test attaches its signal spies,
 * connects, waits for deviceReady and only then sends notifications. Values read while connecting
 * become the starting state, against which later notifications count as changes or are ignored.
 */
#include "gui/bluetooth/devices/Pedal.h"
#include "gui/bluetooth/devices/AirTurnPedal.h"
#include "gui/bluetooth/services/Battery.h"
#include "gui/bluetooth/services/DeviceInformation.h"
#include "gui/bluetooth/tests/Support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov::bluetooth {
namespace {

using qov::test::processUntil;

struct PedalRig {
    // Declared first and so destroyed last: the raw peripheral pointer comes from this stack, and
    // the pedal works on it too.
    std::shared_ptr<fake::Stack> stack = std::make_shared<fake::Stack>();
    fake::Peripheral* peripheral;
    std::unique_ptr<Pedal> pedal;

    explicit PedalRig(bool withSwitches = true) {
        // The tests get three results from this entry: the name "PEDpro-01", the serial "ABCD" and
        // the signal strength -42.
        peripheral = stack->add(fake::deviceInfo(QStringLiteral("00:00:00:00:00:05"),
                                                 QStringLiteral("PEDpro 01 ABCD"), true, -42));
        peripheral->services.push_back(
            {DeviceInformation::uuid(),
             "device information",
             {{test::uuid16(0x2A29), QByteArray("Pedal maker"), false}}});
        // A service the pedal has no use for. The peripheral offers four services and the pedal
        // must report three.
        peripheral->services.push_back({test::uuid16(0xFFF0), "vendor", {}});
        peripheral->services.push_back(
            {Battery::uuid(), "battery", {{Battery::levelUuid(), QByteArray::fromHex("32")}}});
        // Without this service the pedal has no switch value to read and starts from 0.
        if (withSwitches) {
            peripheral->services.push_back(
                {AirTurnPedal::uuid(),
                 "pedal",
                 {{AirTurnPedal::switchUuid(), QByteArray::fromHex("04ff")},
                  {AirTurnPedal::modeUuid(), QByteArray::fromHex("02")}}});
        }
        pedal = std::make_unique<Pedal>(peripheral->info, nullptr, stack);
    }

    void switches(std::initializer_list<int> bytes) {
        for (const int b : bytes) {
            // Each byte goes out as a notification of its own. A failure ends this helper but not
            // the calling test.
            ASSERT_TRUE(peripheral->notify(AirTurnPedal::switchUuid(), QByteArray(1, char(b))));
        }
    }
};

TEST(Pedal, ReportsReadyWithTheValuesReadAtStart) {
    PedalRig rig;
    QSignalSpy ready(rig.pedal.get(), &Pedal::deviceReady);
    ASSERT_TRUE(rig.pedal->connectToDevice());
    ASSERT_TRUE(processUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(rig.pedal->services().size(), 3u);
    EXPECT_EQ(ready[0][0].toString(), "00:00:00:00:00:05");
    // The characteristic holds 04ff, and only its first byte is reported.
    EXPECT_EQ(ready[0][1].value<std::uint8_t>(), 0x04);
    // The battery characteristic holds hex 32, which is 50.
    EXPECT_EQ(ready[0][2].value<std::uint8_t>(), 50);
    EXPECT_EQ(ready[0][3].value<DisInfo>().manufacturer, "Pedal maker");
    EXPECT_EQ(ready[0][4].value<short>(), -42);
    EXPECT_EQ(rig.pedal->name(), "PEDpro-01");
    EXPECT_EQ(rig.pedal->serial(), "ABCD");
    EXPECT_TRUE(rig.peripheral->isSubscribed(AirTurnPedal::switchUuid()));
    EXPECT_TRUE(rig.peripheral->isSubscribed(AirTurnPedal::modeUuid()));
    EXPECT_TRUE(rig.peripheral->isSubscribed(Battery::levelUuid()));

    // Taken down in order: the link goes once the last unsubscription is confirmed.
    QSignalSpy down(rig.pedal.get(), &Device::disconnected);
    ASSERT_TRUE(rig.pedal->disconnectFromDevice());
    ASSERT_TRUE(processUntil([&] { return down.size() == 1; }));
    // Exactly one request, although several characteristics had to be unsubscribed first.
    EXPECT_EQ(rig.peripheral->disconnectRequests, 1);
    EXPECT_FALSE(rig.peripheral->isSubscribed(AirTurnPedal::switchUuid()));
    EXPECT_FALSE(rig.peripheral->isSubscribed(Battery::levelUuid()));
}

TEST(Pedal, SwitchBytesBecomeSwitchesOnChangeOnly) {
    PedalRig rig;
    QSignalSpy ready(rig.pedal.get(), &Pedal::deviceReady);
    QSignalSpy pressed(rig.pedal.get(), &Pedal::pedalPressed);
    ASSERT_TRUE(rig.pedal->connectToDevice());
    ASSERT_TRUE(processUntil([&] { return ready.size() == 1; }));

    // Cached 04 is the start; 05 (two switches) and 10 (unknown bit) give nothing but are
    // kept, so the 00 after them is a change.
    rig.switches({0x04, 0x01, 0x01, 0x00, 0x05, 0x00, 0x02, 0x04, 0x08, 0x10, 0x00});
    std::vector<pedal::Switch> got;
    for (const auto& args : pressed) {
        EXPECT_EQ(args[0].toString(), "00:00:00:00:00:05");
        // Registered by name only: the enum's header declares no meta-type.
        EXPECT_EQ(args[1].userType(), QMetaType::type("pedal::Switch"));
        got.push_back(*static_cast<const pedal::Switch*>(args[1].constData()));
    }
    using S = pedal::Switch;
    EXPECT_EQ(got, (std::vector<S>{S::leftSwitch, S::noSwitch, S::noSwitch, S::leftSwitchOnK6,
                                   S::rightSwitch, S::rightSwitchOnK6, S::noSwitch}));
    // The enum values are not the bits on the wire: left on K6 arrives as 02 but is 3, and right
    // arrives as 04 but is 2. A cast from the byte would mix them up.
    EXPECT_EQ(static_cast<int>(S::leftSwitchOnK6), 3);
    EXPECT_EQ(static_cast<int>(S::rightSwitch), 2);
}

TEST(Pedal, BatteryChangesOnly) {
    PedalRig rig;
    QSignalSpy ready(rig.pedal.get(), &Pedal::deviceReady);
    QSignalSpy battery(rig.pedal.get(), &Pedal::batteryLevel);
    ASSERT_TRUE(rig.pedal->connectToDevice());
    ASSERT_TRUE(processUntil([&] { return ready.size() == 1; }));
    // Hex 32 is the 50 already read while connecting, so it is no change. 31 is 49 and counts
    // once, the repeat not at all.
    rig.peripheral->notify(Battery::levelUuid(), QByteArray::fromHex("32"));
    rig.peripheral->notify(Battery::levelUuid(), QByteArray::fromHex("31"));
    rig.peripheral->notify(Battery::levelUuid(), QByteArray::fromHex("31"));
    // No event loop runs in between, so a notification has to reach the pedal's signal within
    // notify().
    ASSERT_EQ(battery.size(), 1);
    EXPECT_EQ(battery[0][1].value<std::uint8_t>(), 49);

    // Before any reading the level is 0, so a first 0 is no change.
    PedalRig fresh;
    QSignalSpy none(fresh.pedal.get(), &Pedal::batteryLevel);
    // Calls the slot directly on a pedal that was never connected.
    fresh.pedal->onBattery(0);
    EXPECT_EQ(none.size(), 0);
}

TEST(Pedal, AnUnnamedPedalGetsTheGenericName) {
    // The address is not registered with this stack. That does not matter, as the name is settled
    // in the constructor and the pedal never connects.
    Pedal unnamed(fake::deviceInfo(QStringLiteral("00:00:00:00:00:06"), QString()), nullptr,
                  std::make_shared<fake::Stack>());
    EXPECT_EQ(unnamed.name(), "FootPedal");
}

TEST(Pedal, WithoutTheSwitchServiceStillReports) {
    PedalRig rig(false);
    QSignalSpy ready(rig.pedal.get(), &Pedal::deviceReady);
    ASSERT_TRUE(rig.pedal->connectToDevice());
    ASSERT_TRUE(processUntil([&] { return ready.size() == 1; }));
    // The 0 here is the same byte that stands for no switch pressed, so the signal alone does not
    // tell a missing service from an idle pedal.
    EXPECT_EQ(ready[0][1].value<std::uint8_t>(), 0);
    EXPECT_EQ(ready[0][2].value<std::uint8_t>(), 50);
}

} // namespace
} // namespace qov::bluetooth
