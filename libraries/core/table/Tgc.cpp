/*
 * Builds the gain curves through TGCBase, handing it a limiter that clamps a gain to between 0 and
 * a limit, and remembers which row automatic gain may replace. A build has to come first, because
 * updateAutoGainCurve rewrites that row with the hardware version and lens offset kept from it.
 */
#include "core/table/Tgc.h"

#include "core/probe/Probe.h"

#include <algorithm>

namespace qov::table {

namespace {

double limitTgc(double gain, double limit) {
    return std::clamp(gain, 0.0, limit);
}

} // namespace

TGC::TGC() : TGCBase(&tgcMaxCode, &limitTgc) {}

std::map<std::string, std::int32_t> TGC::build(double vsound, const Probe& probe,
                                               const sequence::TgcSection& tgc,
                                               const std::vector<std::string>& autoGainSel) {
    autoGainPoints_.clear();
    hardware_ = probe.capabilities.hardware;
    const auto selected = std::find_if(autoGainSel.begin(), autoGainSel.end(),
                                       [&](const std::string& name) { return tgc.count(name); });
    if (selected != autoGainSel.end()) {
        autoGainPoints_ = tgc.at(*selected);
    }
    auto rows = buildCurves(probe, tgc, nullptr, nullptr, vsound, 0.0);
    // -1 marks that no selected name has a curve, and updateAutoGainCurve tests for it before
    // writing.
    autoGainRow_ = selected != autoGainSel.end() ? rows.at(*selected) : -1;
    lensOffset_ = probe.geometry.lensOffset(probe.adapter);
    return rows;
}

void TGC::updateAutoGainCurve(const std::vector<sequence::TGCInfo>& points, double vsound) {
    if (autoGainRow_ != -1) {
        fillCurve(hardware_, points, autoGainRow_, nullptr, lensOffset_, vsound, 0.0);
    }
}

} // namespace qov::table
