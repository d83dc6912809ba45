/*
 * Turns the reports of a controller into two observable properties, and passes polling speed
 * requests the other way. The controller comes from a factory, so the platform's one can be
 * replaced by another.
 */
#include "gui/wifi/CurrentNetwork.h"

#include "core/log/Log.h"
#include "core/thread/WeakFunctionDirect.h"
#include "gui/wifi/MetaTypes.h"

namespace qov::wifi {

CurrentNetwork::CurrentNetwork(QObject* parent)
    : CurrentNetwork([](Report report) { return makeController(std::move(report)); }, parent) {}

CurrentNetwork::CurrentNetwork(const ControllerFactory& makeController, QObject* parent)
    : QObject(parent), currentNetwork_(this, &CurrentNetwork::currentNetworkChanged, QString(), 0),
      canReadSSID_(this, &CurrentNetwork::canReadSSIDChanged, true) {
    registerTypes();
    // The factory's controller may report before it returns, so report can run here while
    // controller_ is still null.
    controller_ = makeController(WeakFunctionDirect(this, &CurrentNetwork::report));
}

CurrentNetwork::~CurrentNetwork() = default;

void CurrentNetwork::setSwitchToProbeWiFi(bool switchToProbeWiFi) {
    const unsigned period = switchToProbeWiFi ? 500 : 3000;
    QOV_LOG(info) << "Setting WiFi polling period to " << period << "ms because app is "
                  << (switchToProbeWiFi ? "now" : "no longer")
                  << " waiting for device to join WiFi direct network";
    // A factory may return null; the request is then logged and has no other effect.
    if (controller_) {
        controller_->setPollingPeriod(period);
    }
}

void CurrentNetwork::report(const QString& ssid, long networkID, bool canReadSSID) {
    currentNetwork_.set(ssid, networkID);
    canReadSSID_.set(canReadSSID);
}

} // namespace qov::wifi

#include "moc_CurrentNetwork.cpp"
