#pragma once

// The imaging control of an application for a group of probe models: the user control it
// declares (in practice the depth), the parameter that follows it, its unit, range and start,
// its options and the script selections over its range.

#include "core/enums/types/UnitsEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "gui/application/Option.h"
#include "gui/application/Script.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <memory>
#include <string>
#include <vector>

namespace qov::application {

struct Control {
    /// Exact model names; an empty list serves no probe.
    std::vector<QString> probeModels;
    std::string id;     ///< the user control's name
    std::string assign; ///< the parameter that takes the user control's value
    /// Read after the model's definition from the model's "adapters" folder.
    boost::optional<QString> adapter;
    /// No unit until the descriptor names one.
    UnitType units = static_cast<UnitType>(-1);
    double from = 0.0;
    double to = 0.0;
    double start = 0.0;
    std::vector<Option> options;
    std::vector<Script> scripts;
};

inline auto qovFields(const Control*) {
    using namespace meta;
    using R = Control;
    return fields(field("probe models", &R::probeModels), field("id", &R::id).required(),
                  field("assign", &R::assign).required(), field("adapter", &R::adapter),
                  field("units", &R::units).required(), field("from", &R::from).required(),
                  field("to", &R::to).required(), field("start", &R::start).required(),
                  field("options", &R::options), field("scripts", &R::scripts));
}

QOV_RECORD_EQUALITY(Control)

} // namespace qov::application

namespace qov {

/// A loaded control, shared read-only.
using ControlPtr = std::shared_ptr<const application::Control>;

} // namespace qov
