/*
 * Derives one published flag from two observed properties. The constructor copies both current
 * values and connects the slots; a slot that sees a real change updates its copy, evaluates the
 * rule again and sets the result. A request to resolve by forcing takes the same path and then
 * signals.
 */
#include "gui/wifi/SmartDirect.h"

#include "gui/wifi/MetaTypes.h"

#include <utility>

namespace qov::wifi {

// rule() runs inside the initializer list, so ssid_ and force_ must stay declared before
// wifiDirect_.
SmartDirect::SmartDirect(const PropertyQt<QString, long>& currentNetwork,
                         const PropertyQt<bool>& forceWifiDirect, QObject* parent)
    : QObject(parent), ssid_(currentNetwork.get<0>()), force_(forceWifiDirect.get()),
      wifiDirect_(this, &SmartDirect::wifiDirectChanged, rule()) {
    registerTypes();
    currentNetwork.connect(this, "setCurrentNetwork", {"QString", "std::int64_t"});
    forceWifiDirect.connect(this, "setForceWifiDirect", {"bool"});
}

bool SmartDirect::rule() const {
    return force_ || ssid_.isEmpty() || ssid_.startsWith("DIRECT-", Qt::CaseSensitive);
}

void SmartDirect::setCurrentNetwork(QString currentNetwork, std::int64_t) {
    if (currentNetwork == ssid_) {
        return;
    }
    ssid_ = std::move(currentNetwork);
    wifiDirect_.set(rule());
}

void SmartDirect::setForceWifiDirect(bool forceWifiDirect) {
    if (forceWifiDirect == force_) {
        return;
    }
    force_ = forceWifiDirect;
    wifiDirect_.set(rule());
}

// The signal goes out even when the flag was already forced, so a repeated request still reaches
// its listeners.
void SmartDirect::forceWifiDirectToResolve() {
    if (!force_) {
        force_ = true;
        wifiDirect_.set(rule());
    }
    emit forcingWifiDirect();
}

} // namespace qov::wifi

#include "moc_SmartDirect.cpp"
