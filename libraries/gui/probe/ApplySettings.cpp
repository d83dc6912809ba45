#include "gui/probe/ApplySettings.h"

#include "core/driver/LogIfError.h"
#include "core/facade/Core.h"

#include <utility>

namespace qov::probe {

ApplySettings::ApplySettings(Core& core, const PropertyQt<QString>& multicastAddress,
                             const PropertyQt<bool>& probeReady, QObject* parent)
    : QObject(parent), core_(core), multicastAddress_(multicastAddress.get()),
      probeReady_(probeReady.get()),
      // Follows probe-ready from the start: a scanner already ready when this object is made
      // would otherwise never count as applied, since only a change of the input is seen.
      settingsApplied_(this, &ApplySettings::settingsAppliedChanged, probeReady_) {
    if (!multicastAddress_.isEmpty()) {
        apply();
    }
    multicastAddress.connect(this, "setMulticastAddress", {"QString"});
    probeReady.connect(this, "setProbeReady", {"bool"});
}

void ApplySettings::setMulticastAddress(QString multicastAddress) {
    if (multicastAddress == multicastAddress_) {
        return;
    }
    multicastAddress_ = std::move(multicastAddress);
    apply();
}

void ApplySettings::setProbeReady(bool probeReady) {
    if (probeReady == probeReady_) {
        return;
    }
    probeReady_ = probeReady;
    settingsApplied_.set(probeReady);
}

void ApplySettings::apply() {
    core_.setMulticastAddress(multicastAddress_.toStdString(),
                              driver::LogIfError("Unable to set multicast address: "));
}

} // namespace qov::probe

#include "moc_ApplySettings.cpp"
