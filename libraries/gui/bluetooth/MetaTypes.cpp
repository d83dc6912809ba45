/*
 * Registers with Qt the types that Bluetooth signals carry. A queued connection copies its
 * arguments and finds their types by name at run time, so this has to run before such a connection
 * is made.
 */
#include "gui/bluetooth/MetaTypes.h"

#include "core/enums/types/Comm.h"
#include "core/enums/types/Pedal.h"
#include "gui/bluetooth/AdvInfo.h"
#include "gui/bluetooth/DisInfo.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QLowEnergyController>
#include <QLowEnergyService>

#include <cstdint>

namespace qov::bluetooth {

void registerBluetoothTypes() {
    // A local static is initialised once, even with several threads calling, so repeated calls do
    // no further work.
    static const bool registered = [] {
        // Signals declared inside the namespace spell the short names, others the long.
        qRegisterMetaType<AdvInfo>("AdvInfo");
        // Qt looks up the parameter type as the signal's declaration spells it, so one type needs
        // an entry for each spelling in use.
        qRegisterMetaType<AdvInfo>("bluetooth::AdvInfo");
        qRegisterMetaType<DisInfo>("DisInfo");
        qRegisterMetaType<DisInfo>("bluetooth::DisInfo");
        qRegisterMetaType<DisInfo>("qov::bluetooth::DisInfo");
        qRegisterMetaType<DiscoveredDevices>("DiscoveredDevices");
        qRegisterMetaType<DiscoveredDevices>("bluetooth::DiscoveredDevices");
        qRegisterMetaType<comm::BleCmd>("comm::BleCmd");
        qRegisterMetaType<comm::BleInfo>("comm::BleInfo");
        qRegisterMetaType<pedal::Switch>("pedal::Switch");
        qRegisterMetaType<std::uint8_t>("uint8_t");
        qRegisterMetaType<std::int16_t>("int16_t");
        qRegisterMetaType<std::uint8_t>("std::uint8_t");
        qRegisterMetaType<std::int16_t>("std::int16_t");
        // Without a name argument, Qt uses the name under which the type was declared as a meta
        // type.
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
