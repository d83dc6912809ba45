/*
 * Makes the argument types of the Bluetooth signals known to Qt's meta-type system, so that queued
 * deliveries and signal spies can copy them. Qt finds a type by the text of its name as the signal
 * spells it, which is why one type appears under several names. A new signal type, or a new
 * spelling of an old one, has to be registered before a queued connection carries it.
 */
#include "gui/bluetooth/stack/MetaTypes.h"

#include "core/crypto/AppSSL.h"
#include "core/enums/types/BluetoothEnums.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/PedalEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/probe/Network.h"
#include "gui/bluetooth/cast/QuorvelCast.h"
#include "gui/bluetooth/devices/AdvInfo.h"
#include "gui/bluetooth/services/DisInfo.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QLowEnergyController>
#include <QLowEnergyService>

#include <cstdint>

namespace qov::bluetooth {

void registerBluetoothTypes() {
    // The initializer of a function-local static runs once, even when several threads arrive
    // together, so repeated calls from service constructors cost a check.
    static const bool registered = [] {
        // Signals declared inside the namespace spell the short names, others the long.
        qRegisterMetaType<AdvInfo>("AdvInfo");
        qRegisterMetaType<CastState>("CastState");
        qRegisterMetaType<CastState>("qov::bluetooth::CastState");
        qRegisterMetaType<cast::Versions>("cast::Versions");
        qRegisterMetaType<cast::Versions>("qov::cast::Versions");
        qRegisterMetaType<AdvInfo>("bluetooth::AdvInfo");
        // Three spellings of one type: a signal declared with `DisInfo` would not be found under
        // `qov::bluetooth::DisInfo`.
        qRegisterMetaType<DisInfo>("DisInfo");
        qRegisterMetaType<DisInfo>("bluetooth::DisInfo");
        qRegisterMetaType<DisInfo>("qov::bluetooth::DisInfo");
        qRegisterMetaType<DiscoveredDevices>("DiscoveredDevices");
        qRegisterMetaType<DiscoveredDevices>("bluetooth::DiscoveredDevices");
        qRegisterMetaType<comm::BleCmd>("comm::BleCmd");
        qRegisterMetaType<comm::BleInfo>("comm::BleInfo");
        qRegisterMetaType<pedal::Switch>("pedal::Switch");
        qRegisterMetaType<HandshakeMsg>("HandshakeMsg");
        qRegisterMetaType<HandshakeMsg>("bluetooth::HandshakeMsg");
        qRegisterMetaType<HandshakeError>("HandshakeError");
        qRegisterMetaType<HandshakeError>("bluetooth::HandshakeError");
        qRegisterMetaType<comm::ListenPolicy>("comm::ListenPolicy");
        qRegisterMetaType<comm::Button>("comm::Button");
        qRegisterMetaType<comm::ButtonHold>("comm::ButtonHold");
        qRegisterMetaType<comm::Availability>("comm::Availability");
        qRegisterMetaType<std::shared_ptr<const AppSSL>>("std::shared_ptr<const AppSSL>");
        qRegisterMetaType<std::shared_ptr<const AppSSL>>("std::shared_ptr<const qov::AppSSL>");
        probe::registerNetworkType();
        // `Temperature::data` spells `std::int16_t` and `std::uint8_t`; the bare names serve
        // signals without the prefix.
        qRegisterMetaType<std::uint8_t>("uint8_t");
        qRegisterMetaType<std::int16_t>("int16_t");
        qRegisterMetaType<std::uint8_t>("std::uint8_t");
        qRegisterMetaType<std::int16_t>("std::int16_t");
        // Without an argument the name comes from the type's own meta-type declaration.
        qRegisterMetaType<QBluetoothUuid>();
        qRegisterMetaType<QBluetoothDeviceInfo>();
        qRegisterMetaType<QLowEnergyController::Error>();
        qRegisterMetaType<QLowEnergyService::ServiceState>();
        qRegisterMetaType<QLowEnergyService::ServiceError>();
        qRegisterMetaType<QBluetoothDeviceDiscoveryAgent::Error>();
        return true;
    }();
    (void)registered;
}

} // namespace qov::bluetooth
