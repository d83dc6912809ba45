/*
 * Registers the signal types with Qt's meta-type system, so that queued connections and
 * connections made by name can carry them.
 */
#include "gui/probe/MetaTypes.h"

#include "core/enums/types/NotificationEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/probe/DesiredWifi.h"
#include "core/probe/Network.h"
#include "gui/bluetooth/stack/MetaTypes.h"
#include "gui/probe/Sleep.h"
#include "gui/probe/Status.h"

#include <cstdint>

namespace qov::probe {

void registerProbeTypes() {
    // The initialiser of a function-local static runs once, even with several threads calling, so
    // each object's constructor can call this function freely.
    static const bool registered = [] {
        bluetooth::registerBluetoothTypes();
        registerNetworkType();
        qRegisterMetaType<ConnectFor>("probe::ConnectFor");
        qRegisterMetaType<comm::Availability>("comm::Availability");
        // Qt looks types up by their spelled name, so Status is registered under both spellings in
        // use.
        qRegisterMetaType<Status>("qov::probe::Status");
        qRegisterMetaType<Status>("probe::Status");
        qRegisterMetaType<DesiredWifi>("probe::DesiredWifi");
        qRegisterMetaType<NotificationType>("NotificationType");
        qRegisterMetaType<std::int64_t>("std::int64_t");
        qRegisterMetaType<ShutdownInfo>("qov::ShutdownInfo");
        return true;
    }();
    (void)registered;
}

} // namespace qov::probe
