#pragma once

// A script selection: a range of a control's value with the scanner script, sequence and
// parameter preset names that program the scanner while the value lies in it.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <vector>

namespace qov::application {

struct Script {
    double from = 0.0; ///< inclusive, in the control's units
    double to = 0.0;   ///< exclusive; the last selection of a list has no upper bound
    std::vector<QString> script;
    std::vector<QString> sequences;
    std::vector<QString> parameters;
};

inline auto qovFields(const Script*) {
    using namespace meta;
    using R = Script;
    return fields(field("from", &R::from).required(), field("to", &R::to).required(),
                  field("script", &R::script), field("sequences", &R::sequences),
                  field("parameters", &R::parameters));
}

QOV_RECORD_EQUALITY(Script)

/// The index of the first selection with from <= value and, unless it is the last one,
/// value < to. None for a value below the first range, in a gap, or for an empty list.
boost::optional<std::size_t> selectionFor(const std::vector<Script>& scripts, double value);

} // namespace qov::application
