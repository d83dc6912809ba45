#include "gui/probe/MetaTypes.h"

#include "core/enumsqt/MetaTypes.h"
#include "core/probe/Network.h"
#include "gui/bluetooth/MetaTypes.h"

namespace qov::probe {

void registerProbeTypes() {
    static const bool registered = [] {
        bluetooth::registerBluetoothTypes();
        registerNetworkType();
        qRegisterMetaType<ConnectFor>("probe::ConnectFor");
        qRegisterMetaType<comm::Availability>("comm::Availability");
        return true;
    }();
    (void)registered;
}

} // namespace qov::probe
