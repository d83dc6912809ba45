/*
 * Keeps one flag that is true while at least one of two watched properties is true. A change
 * reaches its slot, which stores the new value and calls recompute() to set active_ from both
 * stored values.
 */
#include "gui/bluetooth/devices/Discovery.h"

namespace qov::bluetooth {

Discovery::Discovery(const PropertyQt<bool>& findingProbes, const PropertyQt<bool>& findingPedals)
    : findingProbes_(findingProbes.get()), findingPedals_(findingPedals.get()) {
    // The slots are given by name as text, so renaming one means changing its string here too.
    findingProbes.connect(this, "onFindingProbesChanged", {"bool"});
    findingPedals.connect(this, "onFindingPedalsChanged", {"bool"});
    recompute();
}

Discovery::~Discovery() = default;

void Discovery::onFindingProbesChanged(bool findingProbes) {
    findingProbes_ = findingProbes;
    recompute();
}

void Discovery::onFindingPedalsChanged(bool findingPedals) {
    findingPedals_ = findingPedals;
    recompute();
}

void Discovery::recompute() {
    active_.set(findingProbes_ || findingPedals_);
}

} // namespace qov::bluetooth

#include "moc_Discovery.cpp"
