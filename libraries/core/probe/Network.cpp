/*
 * Gives Network value equality over its nine fields and registers it with Qt's meta-type system.
 */
#include "core/probe/Network.h"

#include <tuple>

namespace qov::probe {

namespace {
// A field left out here would be ignored by both comparison operators.
auto tie(const Network& n) {
    return std::tie(n.ssid, n.password, n.ipAddress, n.channel, n.macAddress, n.controlPort,
                    n.listenPort, n.wifiDirect, n.wifi24g);
}
} // namespace

bool operator==(const Network& a, const Network& b) {
    return tie(a) == tie(b);
}
bool operator!=(const Network& a, const Network& b) {
    return !(a == b);
}

void registerNetworkType() {
    static const int id = qRegisterMetaType<Network>("probe::Network");
    (void)id;
}

} // namespace qov::probe
