#pragma once

// The words with which measurements and their outputs are shown: display names of types and
// output kinds, the fixed selections of a generic measurement, and the units of a context.

#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/MeasureEnums.h"
#include "gui/measure/geometry/Axes.h"
#include "gui/workflow/Measurement.h"

#include <QString>

#include <vector>

namespace qov::measure {

/// Translated display name; empty for types without one (cross, double angle, unknown).
QString typeLabel(Type type);
/// Translated display name; throws std::runtime_error "Unknown output type: N" outside 0..6.
QString outputTypeLabel(OutputType type);

/// The output selections a generic measurement of the type offers; only the two-velocity
/// type has any.
std::vector<workflow::MeasureSelect> defaultSelections(Type type);

/// The units of the context's horizontal and vertical axes. Throws for the vibro context and
/// for unknown values.
PointUnits contextUnits(ContextType context, bool spectrumIsM);

inline QString typeName(Type type) {
    return typeLabel(type);
}
inline QString outputTypeName(OutputType type) {
    return outputTypeLabel(type);
}

} // namespace qov::measure
