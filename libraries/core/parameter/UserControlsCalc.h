#pragma once

// The user's gain settings as they go to the scanner with the imaging script. The field
// list is the one source of their names, units and bounds: the wire reader, the parameter
// notifier and the record's own check all run its range check.

#include "core/meta/Record.h"
#include "core/parameter/RecordReader.h"

#include <boost/optional/optional.hpp>

#include <map>
#include <string>
#include <vector>

namespace qov {

struct UserControlsCalc {
    double topGain = 0.0;     ///< dB
    double centerGain = 0.0;  ///< dB
    double bottomGain = 0.0;  ///< dB
    double targetDepth = 0.0; ///< cm
    double gammaOffset = 0.0;
    bool autoGainEnabled = false;

    /// The first bound that a field breaks, in field order, as std::runtime_error.
    void checkRanges() const;

    /// The parameter name of each field under `prefix`, in field order, less the skipped.
    static std::vector<std::string> names(const std::string& prefix,
                                          parameter::SkipPredicate skip = nullptr);
};

inline auto qovFields(const UserControlsCalc*) {
    using namespace meta;
    using R = UserControlsCalc;
    return fields(field("top gain", &R::topGain).unit(UnitType::dB).range(-20.0, 20.0),
                  field("center gain", &R::centerGain).unit(UnitType::dB).range(-20.0, 20.0),
                  field("bottom gain", &R::bottomGain).unit(UnitType::dB).range(-20.0, 20.0),
                  field("target depth", &R::targetDepth).unit(UnitType::cm).range(0.0, 50.0),
                  field("gamma offset", &R::gammaOffset).range(-0.5, 0.5),
                  field("autoGainEnabled", &R::autoGainEnabled));
}

QOV_RECORD_EQUALITY(UserControlsCalc)

} // namespace qov

namespace qov::parameter {

// Gains have no sensible default: read from parameters, the record needs every field.
template <>
inline constexpr Absence readAbsence<UserControlsCalc> = Absence::fails;

/// The record from named values: none when a field is missing or out of range; a value of
/// the wrong kind or units that do not convert throw. Skipped fields keep their defaults.
boost::optional<UserControlsCalc>
readUserControlsCalc(const std::map<std::string, ValueVariant>& values, const std::string& prefix,
                     SkipPredicate skip = nullptr);

} // namespace qov::parameter
