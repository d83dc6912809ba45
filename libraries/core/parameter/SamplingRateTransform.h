#pragma once

// "decimation to sampling rate": the envelope sampling rate of the receive window that the
// decimation and depth parameters give on the probe that the parameters describe. The probe
// is read with its own rules: its first three groups are required (a missing "phased array"
// reads as false), a failing "adapter" group leaves the adapter out, and "defaults" fields
// fall back to 5 cm, 5 MHz, 0° and 0°, the whole group being left out when one is out of
// range.

#include "core/parameter/RecordAccess.h"
#include "core/prescan/SamplingRate.h"
#include "core/probe/Probe.h"
#include "core/sequence/Decimation.h"

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace qov::parameter {

/// None when the window cannot give a rate: a non-finite depth, sagitta or rate, no samples
/// in the window, or no clock periods (count × rfdecim wrapping to 0).
boost::optional<prescan::SamplingRate>
samplingRateFromDecimation(const sequence::Decimation& decimation, const Probe& probe);

} // namespace qov::parameter

namespace qov::parameter::detail {

template <>
class RecordAccess<Probe> {
public:
    explicit RecordAccess(std::string prefix);

    void appendNames(std::vector<std::string>& names) const;
    /// Throws for a value of the wrong kind, units that do not convert, an integer that does
    /// not fit and an enumeration name outside its table.
    boost::optional<Probe> read(const ValueReader& reader) const;

private:
    /// Built once: the 25 field names, in field order.
    std::vector<std::string> names_;
};

} // namespace qov::parameter::detail
