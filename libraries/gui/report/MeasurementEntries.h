#pragma once

// The entries of one stored measurement as its result rows show them: a head entry and
// further entries, each a label with an optional value.

#include "core/exam/Measurement.h"
#include "core/units/Quantity.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <vector>

namespace qov::report {

struct MeasurementEntry {
    QString label;
    boost::optional<Quantity> value;
};

struct MeasurementEntries {
    MeasurementEntry head;
    std::vector<MeasurementEntry> others;
};

/// One output under the measurement's label; several outputs each under its own label after
/// the label alone. An output with other than one value adds its label alone, then each
/// value under the display name of its output type.
MeasurementEntries measurementEntries(const exam::Measurement& measurement);

} // namespace qov::report
