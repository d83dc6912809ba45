/*
 * Caches the probe list and the serial in use and derives one institution id from the two. The
 * constructor computes a first value; after that a change of either property reaches its setter,
 * which stores the new copy and recomputes the id.
 */
#include "gui/dicommodels/CurrentInstitution.h"

#include "gui/cloud/records/RecordHelpers.h"

namespace qov::model {

CurrentInstitution::CurrentInstitution(const PropertyQt<cloud::ProbesPtr>& probes,
                                       const PropertyQt<QString>& probeSerial, QObject* parent)
    : QObject(parent), probes_(probes.get()), serial_(probeSerial.get()),
      id_(this, &CurrentInstitution::idChanged, cloud::probeInstitution(probes_, serial_)) {
    cloud::registerCloudTypes();
    probes.connectByName(this, "setProbes", {"cloud::ProbesPtr"});
    probeSerial.connectByName(this, "setProbeSerial", {"QString"});
}

CurrentInstitution::~CurrentInstitution() = default;

void CurrentInstitution::setProbes(cloud::ProbesPtr probes) {
    probes_ = std::move(probes);
    update();
}

void CurrentInstitution::setProbeSerial(QString serial) {
    serial_ = std::move(serial);
    update();
}

void CurrentInstitution::update() {
    // Both inputs are read from the cached copies, so the order in which they change does not
    // matter.
    id_.set(cloud::probeInstitution(probes_, serial_));
}

} // namespace qov::model

#include "moc_CurrentInstitution.cpp"
