/*
 * Drives a Device through connecting, service discovery, retry and disconnection on a fake
 * Bluetooth stack, and checks the rules that classify devices by name. Rig builds one peripheral
 * and a TestDevice for it. TestDevice wraps discovered services as they are reported and starts
 * them once the device says that they are ready. Tests then change the peripheral's behaviour,
 * process events until a condition holds, and read signals, request counters and log lines. The
 * peripheral's settings have to be made before the step they influence, usually before
 * connectToDevice().
 */
#include "gui/bluetooth/devices/Device.h"
#include "gui/bluetooth/devices/NameRules.h"
#include "gui/bluetooth/services/Service.h"
#include "gui/bluetooth/tests/Support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov::bluetooth {
namespace {

using qov::test::processUntil;

const QString address = QStringLiteral("00:11:22:33:44:55");

/// A device that wraps every discovered service, the data exchange service in its own
/// class, and counts `servicesReady`.
class TestDevice : public Device {
public:
    using Device::Device;
    int ready = 0;

    // Starting the wrappers only here means that all of them have been initialised. The counter
    // lets tests detect both a missing and a repeated call.
    void servicesReady() override {
        ++ready;
        for (Service* s : services()) {
            s->start();
        }
    }
    void onService(const QBluetoothUuid& uuid) override {
        if (uuid == DataExchange::uuid()) {
            // The device owns the wrapper through the unique_ptr; pointers obtained from
            // services() are only borrowed and become invalid once the list is cleared on
            // disconnection.
            addService(std::make_unique<DataExchange>(createServiceObject(uuid), this));
        } else {
            addService(std::make_unique<Service>(createServiceObject(uuid), this));
        }
    }
};

// With hold set, the peripheral leaves the discovery of this service open until finishDiscovery()
// is called for its UUID. The name uses the decimal form of the id, so 0xA1 gives "s161".
fake::ServiceScript plain(quint16 id, bool hold = false) {
    return {test::uuid16(id), QStringLiteral("s%1").arg(id), {}, hold};
}

struct Rig {
    fake::Stack* stack = new fake::Stack;
    // Takes ownership of the raw pointer above, which therefore has to be declared first and must
    // not be deleted elsewhere. The raw pointer is kept for access to the members of the fake.
    std::shared_ptr<Stack> shared{stack};
    fake::Peripheral* peripheral;
    std::unique_ptr<TestDevice> device;
    test::LogLines log;

    // The short default intervals let retries and the forced disconnection happen within a test; a
    // test that must not reach one of them passes its own values.
    explicit Rig(std::vector<fake::ServiceScript> services, DeviceIntervals intervals = {20, 50}) {
        peripheral = stack->add(fake::deviceInfo(address, QStringLiteral("QOV-X123"), true, -60));
        peripheral->services = std::move(services);
        device = std::make_unique<TestDevice>(peripheral->info, nullptr, shared, intervals);
    }
    // Waits for exactly one servicesReady call, so it suits the first connection of a rig only.
    bool connectReady() {
        return device->connectToDevice() && processUntil([&] { return device->ready == 1; });
    }
};

// Service details are discovered strictly one after another, in the order in which the services
// were found, and servicesReady must not come before the last one is done.
TEST(Device, InitialisesWrappersOneAtATimeThenReportsReady) {
    Rig rig({plain(0xA1), plain(0xA2), test::dataExchangeScript()});
    QSignalSpy stop(rig.device.get(), &Device::stopSearching);
    QSignalSpy connected(rig.device.get(), &Device::connected);
    std::vector<QBluetoothUuid> order;
    // The controller is reached only after the device has connected, so the inner connection is
    // made from this handler.
    QObject::connect(rig.device.get(), &Device::connected, [&] {
        // Each wrapper is added as its service is found: watch its port from then on.
        QObject::connect(rig.device->controller(), &ControllerPort::serviceDiscovered, [&] {
            Service* s = rig.device->services().back();
            // The wrapper pointer is captured by value because the local variable is gone when the
            // state changes, while the rig and the order list outlive the signals and are captured
            // by reference.
            QObject::connect(s->service(), &ServicePort::stateChanged, [&, s](auto state) {
                if (state == QLowEnergyService::DiscoveringServices) {
                    int discovering = 0;
                    for (Service* other : rig.device->services()) {
                        discovering += other->isDiscovering();
                    }
                    // Counts over all wrappers, including the one that has just changed state, so
                    // one is the expected total and two would mean overlapping discoveries.
                    EXPECT_EQ(discovering, 1);
                    EXPECT_EQ(rig.device->ready, 0);
                    order.push_back(s->serviceUuid());
                }
            });
        });
    });
    ASSERT_TRUE(rig.connectReady());
    EXPECT_EQ(stop.size(), 1);
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected[0][0].toString(), address);
    EXPECT_EQ(order, (std::vector<QBluetoothUuid>{test::uuid16(0xA1), test::uuid16(0xA2),
                                                  DataExchange::uuid()}));
    EXPECT_TRUE(rig.device->isReady());
    EXPECT_TRUE(rig.device->isConnected());
    EXPECT_EQ(rig.device->id(), address);
    EXPECT_EQ(rig.device->serial(), "X123");
}

// State 1 in the log is the controller's connecting state. The refused call must not create a
// second controller, which would leave the first attempt without an owner.
TEST(Device, ASecondConnectWhileConnectingIsRefused) {
    Rig rig({});
    EXPECT_TRUE(rig.device->connectToDevice());
    EXPECT_FALSE(rig.device->connectToDevice());
    EXPECT_EQ(rig.log.count("warn: Attempt to connect to device when service state is 1"), 1);
    EXPECT_EQ(rig.stack->controllersMade, 1);
}

TEST(Device, RetriesAConnectionThatFailsWhileSetUpThreeTimes) {
    Rig rig({});
    // Four errors cover the first attempt and its three retries, so a fifth attempt would succeed
    // and be noticed in the counters.
    rig.peripheral->connectErrors.assign(4, QLowEnergyController::ConnectionError);
    QSignalSpy failed(rig.device.get(), &Device::connectFailed);
    QSignalSpy down(rig.device.get(), &Device::disconnected);
    QSignalSpy notify(rig.device.get(), &Device::notifyDisconnectChanged);
    // The value -1 means not yet recorded, so only the first of the four disconnections stores its
    // request count.
    int requestsAtFirstDisconnect = -1;
    QObject::connect(rig.device.get(), &Device::disconnected, [&] {
        if (requestsAtFirstDisconnect < 0) {
            requestsAtFirstDisconnect = rig.peripheral->connectRequests;
        }
    });
    ASSERT_TRUE(rig.device->connectToDevice());
    ASSERT_TRUE(processUntil([&] { return down.size() == 4; }));
    // Gives a wrongly scheduled further attempt the chance to show before the counters are
    // compared.
    qov::test::drainEvents();

    EXPECT_EQ(failed.size(), 4);
    EXPECT_EQ(failed[0][1].value<QLowEnergyController::Error>(),
              QLowEnergyController::ConnectionError);
    // The retry waits for its timer; after the fourth failure none is prepared.
    EXPECT_EQ(requestsAtFirstDisconnect, 1);
    EXPECT_EQ(rig.peripheral->connectRequests, 4);
    EXPECT_EQ(rig.stack->controllersMade, 4);
    EXPECT_EQ(rig.device->controller(), nullptr);
    EXPECT_EQ(rig.log.count("error: Trying to connect after immediate disconnect: X123"), 3);
    // Four disconnections produce a single change signal, because the flag is already true after
    // the first.
    ASSERT_EQ(notify.size(), 1);
    EXPECT_TRUE(notify[0][0].toBool());
}

// Two failures and one success make three requests. The flag turns true at the first failure and
// false again on connecting, which accounts for the two change signals.
TEST(Device, ARetryThatSucceedsConnects) {
    Rig rig({plain(0xA1)});
    rig.peripheral->connectErrors.assign(2, QLowEnergyController::UnknownError);
    QSignalSpy notify(rig.device.get(), &Device::notifyDisconnectChanged);
    ASSERT_TRUE(rig.connectReady());
    EXPECT_EQ(rig.peripheral->connectRequests, 3);
    // The disconnections of the failed attempts are acknowledged by the connection.
    ASSERT_EQ(notify.size(), 2);
    EXPECT_FALSE(notify[1][0].toBool());
    EXPECT_FALSE(rig.device->notifyDisconnect());
}

// The held discovery of the second service keeps the device in a state where disconnecting is
// refused. Waiting for all three wrappers first makes sure that the third is still queued behind
// it.
TEST(Device, RefusesToDisconnectWhileAServiceIsDiscovering) {
    Rig rig({plain(0xA1), plain(0xA2, true), plain(0xA3)});
    ASSERT_TRUE(rig.device->connectToDevice());
    ASSERT_TRUE(processUntil([&] {
        return rig.device->services().size() == 3 && rig.device->services()[1]->isDiscovering();
    }));
    EXPECT_FALSE(rig.device->disconnectFromDevice());
    EXPECT_EQ(rig.log.count("warn: Attempt to disconnect from device when service "
                            "{000000a2-0000-1000-8000-00805f9b34fb} is discovering"),
              1);
    // Releasing the held service must let initialisation go on to the third one, which shows that
    // the refused disconnection left the sequence intact.
    rig.peripheral->finishDiscovery(test::uuid16(0xA2));
    ASSERT_TRUE(processUntil([&] { return rig.device->ready == 1; }));
}

TEST(Device, DisconnectsOnlyAfterTheUnsubscriptionIsConfirmed) {
    // The long second interval keeps the forced disconnection, which the next test relies on, from
    // ending the link before the confirmation is sent by hand.
    Rig rig({test::dataExchangeScript()}, {20, 600000});
    rig.peripheral->confirmDescriptorWrites = false;
    ASSERT_TRUE(rig.connectReady());
    QSignalSpy down(rig.device.get(), &Device::disconnected);
    ASSERT_TRUE(rig.device->disconnectFromDevice());
    qov::test::drainEvents();
    EXPECT_EQ(rig.peripheral->disconnectRequests, 0);
    EXPECT_TRUE(rig.device->isConnected());
    // Two writes come from subscribing and two from unsubscribing. The last one carries 0000, the
    // descriptor value that turns notifications off.
    ASSERT_EQ(rig.peripheral->descriptorWrites.size(), 4u);
    EXPECT_EQ(rig.peripheral->descriptorWrites[3].value.toHex(), "0000");

    // The peer confirms the unsubscription.
    emit rig.device->services()[0]->service()->descriptorWritten(
        QBluetoothUuid(QBluetoothUuid::ClientCharacteristicConfiguration), QByteArray(2, 0));
    // The link is dropped during the signal itself, without another turn of the event loop, and
    // the wrappers are gone by then. The wrapper used to send the confirmation must not be touched
    // afterwards.
    EXPECT_EQ(rig.peripheral->disconnectRequests, 1);
    EXPECT_TRUE(rig.device->services().empty());
    ASSERT_TRUE(processUntil([&] { return down.size() == 1; }));
    EXPECT_EQ(rig.device->controller(), nullptr);
    EXPECT_TRUE(rig.device->notifyDisconnect());
}

// With the default intervals the wait for a confirmation runs out, and the device then drops the
// link by itself, once and with a warning.
TEST(Device, APeerThatNeverConfirmsIsDisconnectedDirectly) {
    Rig rig({test::dataExchangeScript()});
    rig.peripheral->confirmDescriptorWrites = false;
    ASSERT_TRUE(rig.connectReady());
    QSignalSpy down(rig.device.get(), &Device::disconnected);
    ASSERT_TRUE(rig.device->disconnectFromDevice());
    ASSERT_TRUE(processUntil([&] { return down.size() == 1; }));
    EXPECT_EQ(rig.peripheral->disconnectRequests, 1);
    EXPECT_EQ(rig.log.count("warn: Disconnecting X123 directly"), 1);
}

// With no wrappers there is no unsubscription to wait for, so the disconnect request is made
// within the call.
TEST(Device, WithoutWrappersTheLinkIsDroppedAtOnce) {
    Rig rig({});
    ASSERT_TRUE(rig.device->connectToDevice());
    ASSERT_TRUE(processUntil([&] {
        return rig.device->controller()->state() == QLowEnergyController::DiscoveredState;
    }));
    EXPECT_TRUE(rig.device->isReady());
    QSignalSpy down(rig.device.get(), &Device::disconnected);
    // Another device's id disconnects this one; its own does not.
    rig.device->onDisconnect(address);
    EXPECT_EQ(rig.peripheral->disconnectRequests, 0);
    rig.device->onDisconnect(QStringLiteral("AA:BB:CC:DD:EE:FF"));
    EXPECT_EQ(rig.peripheral->disconnectRequests, 1);
    ASSERT_TRUE(processUntil([&] { return down.size() == 1; }));
    EXPECT_FALSE(rig.device->disconnectFromDevice());
}

// Retries belong to the set-up phase. Once the services were ready, a lost link ends the
// controller and no new one is made, so the count stays at one.
TEST(Device, ALinkDroppedByThePeerIsNotRetried) {
    Rig rig({plain(0xA1)});
    ASSERT_TRUE(rig.connectReady());
    QSignalSpy down(rig.device.get(), &Device::disconnected);
    QSignalSpy notify(rig.device.get(), &Device::notifyDisconnectChanged);
    rig.peripheral->dropLink();
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(rig.device->controller(), nullptr);
    EXPECT_EQ(rig.stack->controllersMade, 1);
    rig.device->notifyDisconnectAcknowledged();
    // The second acknowledgement finds the flag already false and must not signal again.
    rig.device->notifyDisconnectAcknowledged();
    ASSERT_EQ(notify.size(), 2);
    EXPECT_TRUE(notify[0][0].toBool());
    EXPECT_FALSE(notify[1][0].toBool());
}

// The setters report whether the stored value changed: -60 repeats the initial value and gives
// false, -70 gives true. Resetting stores 127, so a second reset changes nothing.
TEST(Device, SignalStrength) {
    Rig rig({});
    EXPECT_EQ(rig.device->rssi(), -60);
    EXPECT_FALSE(rig.device->setRssi(fake::deviceInfo(address, "QOV-X123", true, -60)));
    EXPECT_TRUE(rig.device->setRssi(fake::deviceInfo(address, "QOV-X123", true, -70)));
    EXPECT_TRUE(rig.device->resetRssi());
    EXPECT_FALSE(rig.device->resetRssi());
    EXPECT_EQ(rig.device->rssi(), 127);
}

// A probe's serial is what follows "QOV-", and a cast keeps its whole name. A pedal name is split
// at single spaces: the third part is the serial and the first two, joined by a hyphen, are the
// display name. "BT200S  X" therefore has an empty second part and gives "X" and "BT200S-". With
// fewer than three parts the whole name serves as serial. Matching is case-sensitive.
TEST(NameRules, ClassifyAndDeriveSerialAndDisplayName) {
    enum Kind { none, probe, cast, pedal };
    const struct {
        const char* name;
        Kind kind;
        const char* serial;
        const char* display;
    } cases[] = {
        {"QOV-X123", probe, "X123", "QOV-X123"},
        {"QOV", probe, "", "QOV"},
        {"QOV-", probe, "", "QOV-"},
        {"QVCAST-7", cast, "QVCAST-7", "QVCAST-7"},
        {"QVCASTQOV", cast, "QVCASTQOV", "QVCASTQOV"},
        {"PEDpro 01 ABCD", pedal, "ABCD", "PEDpro-01"},
        {"BT200S Foot Pedal 1234", pedal, "Pedal", "BT200S-Foot"},
        {"BT200S", pedal, "BT200S", "BT200S"},
        {"PEDpro", pedal, "PEDpro", "PEDpro"},
        {"BT200S  X", pedal, "X", "BT200S-"},
        {"qov-x1", none, "qov-x1", "qov-x1"},
        {"Headset", none, "Headset", "Headset"},
    };
    for (const auto& c : cases) {
        const auto info = fake::deviceInfo(address, c.name);
        EXPECT_EQ(isProbe(info), c.kind == probe) << c.name;
        EXPECT_EQ(isCast(info), c.kind == cast) << c.name;
        EXPECT_EQ(isPedal(info), c.kind == pedal) << c.name;
        EXPECT_EQ(isSupported(info), c.kind != none) << c.name;
        EXPECT_EQ(deviceSerial(info), c.serial) << c.name;
        EXPECT_EQ(deviceName(info), c.display) << c.name;
    }
    EXPECT_EQ(deviceId(fake::deviceInfo(address, "QOV-1")), address);
    // A null address has no usable identity, so the id is empty instead of a string of zeros.
    EXPECT_EQ(deviceId(QBluetoothDeviceInfo(QBluetoothAddress(), "QOV-1", 0)), QString());
}

} // namespace
} // namespace qov::bluetooth
