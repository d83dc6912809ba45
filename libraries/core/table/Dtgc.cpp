/*
 * Supplies TGCBase with the digital gain's limit and code conversion, then leaves the curves to
 * buildCurves.
 */
#include "core/table/Dtgc.h"

#include "core/probe/Probe.h"

#include <algorithm>

namespace qov::table {

namespace {

double limitDtgc(double gain, double limit) {
    // A limit of 30 allows -20 to 10. The limit must not be negative, or the bounds would cross.
    return std::clamp(gain, -(2.0 * limit) / 3.0, limit / 3.0);
}

std::uint16_t convertDtgc(driver::HardwareVersion, double gain) {
    return dtgcCode(gain);
}

constexpr int grownCurves = 16;

} // namespace

DTGC::DTGC() : TGCBase(&convertDtgc, &limitDtgc) {}

std::map<std::string, std::int32_t> DTGC::build(double vsound, const Probe& probe,
                                                const sequence::TgcSection& dtgc,
                                                const std::vector<std::string>& sliderTgcSel,
                                                const UserControlsCalc& controls) {
    // The size test makes this a one-time growth; maxCurves_ and contents_ must change together.
    if (probe.capabilities.hardware == driver::HardwareVersion::v2 &&
        contents_.size() < grownCurves * samplesPerCurve) {
        maxCurves_ = grownCurves;
        contents_.resize(grownCurves * samplesPerCurve, 0);
    }
    return buildCurves(probe, dtgc, &sliderTgcSel, &controls, vsound,
                       608.0 / probe.capabilities.rxClockFreq);
}

} // namespace qov::table
