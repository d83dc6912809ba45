#include "core/probe/Checks.h"

#include "core/meta/Record.h"

namespace qov::probe {

void check(const Probe& probe) {
    meta::checkRanges(probe.geometry);
    meta::checkRanges(probe.capabilities);
    meta::checkRanges(probe.stackinfo);
    // The optional parts are tested before being dereferenced, so a probe without them passes on
    // its three fixed parts.
    if (probe.adapter) {
        meta::checkRanges(*probe.adapter);
    }
    if (probe.defaults) {
        meta::checkRanges(*probe.defaults);
    }
}

} // namespace qov::probe
