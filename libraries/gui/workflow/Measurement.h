#pragma once

// The measurements a workflow offers and the values reported from each.

#include "core/enums/types/MeasureEnums.h"
#include "core/meta/Record.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <vector>

namespace qov::workflow {

/// One value reported from a measurement: input "id" (and "id2") through a calculator.
struct MeasureSelect {
    QString id;
    boost::optional<QString> id2;
    boost::optional<QString> label;
    boost::optional<measure::Calculator> calculator;
    boost::optional<measure::DoubleCalculator> doubleCalc;
};

inline auto qovFields(const MeasureSelect*) {
    return meta::fields(meta::field("id", &MeasureSelect::id).required(),
                        meta::field("id2", &MeasureSelect::id2),
                        meta::field("label", &MeasureSelect::label),
                        meta::field("calculator", &MeasureSelect::calculator),
                        meta::field("double calc", &MeasureSelect::doubleCalc));
}

QOV_RECORD_EQUALITY(MeasureSelect)

/// A measurement of the workflow, listed under the group its "group" names.
struct Measurement {
    boost::optional<QString> tag;
    boost::optional<QString> group;
    QString label;
    measure::Type type = static_cast<measure::Type>(-1);
    std::vector<MeasureSelect> select;
};

inline auto qovFields(const Measurement*) {
    return meta::fields(meta::field("tag", &Measurement::tag),
                        meta::field("group", &Measurement::group),
                        meta::field("label", &Measurement::label).required(),
                        meta::field("type", &Measurement::type).required(),
                        meta::field("select", &Measurement::select));
}

QOV_RECORD_EQUALITY(Measurement)

} // namespace qov::workflow
