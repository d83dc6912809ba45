/*
 * Keeps the user's choice of scanner, splits it into a real or a demo scanner, and publishes the
 * one network and the one connected flag that fit the choice. onConnectToProbe is the centre:
 * disconnecting also goes through it, with an empty serial. Networks and link states of the real
 * side are remembered as they arrive, and the current choice decides whether they count. A second
 * class combines two reasons for searching into a single flag.
 */
#include "gui/probe/Selector.h"

#include "core/probe/Serials.h"
#include "gui/probe/MetaTypes.h"

namespace qov::probe {

Selector::Selector(const PropertyQt<bool>& controlConnected,
                   const PropertyQt<bool>& listenConnected, QObject* parent)
    : QObject(parent),
      currentProbe_(this, &Selector::currentProbeSerialChanged, QString(), ConnectFor::control),
      probeSelected_(this, &Selector::probeSelectedChanged, false),
      realProbe_(this, &Selector::connectToRealProbe, QString(), ConnectFor::control),
      demoProbe_(this, &Selector::connectToDemoProbe, QString()),
      controlConnected_(controlConnected.get()), listenConnected_(listenConnected.get()),
      connected_(this, &Selector::connectedChanged, controlConnected.get()) {
    registerProbeTypes();
    controlConnected.connect(this, "onControlConnected", {"bool"});
    listenConnected.connect(this, "onListenConnected", {"bool"});
}

void Selector::onConnectToProbe(QString serial, ConnectFor connectFor) {
    const QString old = currentProbeSerial();
    // The old scanner's network is cleared while it is still the current one. Choosing the same
    // serial with another purpose keeps the network.
    if (!old.isEmpty() && old != serial) {
        emit clearNetwork(old);
    }
    const bool changed = currentProbe_.set(serial, connectFor);
    const bool demo = isDemoSerial(serial);
    if (demo) {
        // At most one of realProbe_ and demoProbe_ holds a serial, so each branch empties the
        // other's property.
        realProbe_.set(QString(), ConnectFor::control);
        // Recomputed also when only the purpose changed: it decides which link counts.
        const bool demoChanged = demoProbe_.set(serial);
        if (demoChanged || changed) {
            updateConnected();
        }
        publish(Network(), ConnectFor::control);
    } else {
        realProbe_.set(serial, connectFor);
        const bool demoChanged = demoProbe_.set(QString());
        if (demoChanged || changed) {
            updateConnected();
        }
        // The real network may have arrived while a demo scanner was chosen, so the remembered one
        // is published now.
        publish(realProbeNetwork_, connectFor);
    }
    // Neither serial nor purpose changed, so the properties stay silent and this signal alone
    // tells that the user chose the scanner again.
    if (!changed && !serial.isEmpty()) {
        emit probeReselected();
    }
    probeSelected_.set(!serial.isEmpty());
    const bool controlled = !serial.isEmpty() && connectFor == ConnectFor::control;
    if (controlled != probeControlled_) {
        probeControlled_ = controlled;
        emit probeControlledChanged(controlled);
    }
    if (demo != isDemoProbe_) {
        isDemoProbe_ = demo;
        emit isDemoProbeChanged(demo);
    }
}

void Selector::setRealProbeNetwork(Network network) {
    if (network == realProbeNetwork_) {
        return;
    }
    realProbeNetwork_ = network;
    // With a demo scanner chosen the network is just stored; onConnectToProbe publishes it once a
    // real one is chosen.
    if (!realProbe_.get<0>().isEmpty()) {
        publish(realProbeNetwork_, connectFor());
    }
}

void Selector::clearNetworkConfig() {
    emit clearNetwork(currentProbeSerial());
}

void Selector::onControlConnected(bool connected) {
    if (connected != controlConnected_) {
        controlConnected_ = connected;
        updateConnected();
    }
}

void Selector::onListenConnected(bool connected) {
    if (connected != listenConnected_) {
        listenConnected_ = connected;
        updateConnected();
    }
}

void Selector::onDisconnectFromProbe() {
    // Sent before the choice is emptied, since the serial is needed. A scanner that is merely
    // listened to is left on.
    if (!currentProbeSerial().isEmpty() && connectFor() == ConnectFor::control) {
        emit powerOffProbe(currentProbeSerial());
    }
    onConnectToProbe(QString(), ConnectFor::control);
}

void Selector::publish(const Network& network, ConnectFor connectFor) {
    if (network == publishedNetwork_) {
        return;
    }
    publishedNetwork_ = network;
    emit probeNetworkChanged(publishedNetwork_, connectFor);
}

// Only the link that fits the purpose counts: listening with just the control link up gives false.
// A demo scanner has no link and counts as connected at once.
void Selector::updateConnected() {
    const ConnectFor purpose = connectFor();
    connected_.set((purpose == ConnectFor::listen && listenConnected_) ||
                   (purpose == ConnectFor::control && controlConnected_) ||
                   !demoProbe_.get().isEmpty());
}

FindingControl::FindingControl(const PropertyQt<bool>& searchForSelectedScanner, QObject* parent)
    : QObject(parent), searchForSelectedScanner_(searchForSelectedScanner.get()),
      findingProbes_(this, &FindingControl::findingProbesChanged, false) {
    searchForSelectedScanner.connect(this, "onSearchForSelectedScannerChanged", {"bool"});
}

void FindingControl::setScannersPageOpen(bool scannersPageOpen) {
    if (scannersPageOpen == scannersPageOpen_) {
        return;
    }
    scannersPageOpen_ = scannersPageOpen;
    emit scannersPageOpenChanged(scannersPageOpen);
    // Either reason is enough, so closing the page does not end a search that the selected scanner
    // still needs.
    findingProbes_.set(searchForSelectedScanner_ || scannersPageOpen_);
}

void FindingControl::onSearchForSelectedScannerChanged(bool searchForSelectedScanner) {
    if (searchForSelectedScanner == searchForSelectedScanner_) {
        return;
    }
    searchForSelectedScanner_ = searchForSelectedScanner;
    findingProbes_.set(searchForSelectedScanner_ || scannersPageOpen_);
}

} // namespace qov::probe

#include "moc_Selector.cpp"
