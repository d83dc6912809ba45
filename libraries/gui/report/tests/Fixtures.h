/*
 * Builds workflow fields, groups, averages, calculations and measurements in one call each, so
 * tests state just the values they care about. Optional arguments left out stay unset in the
 * result, and units are stored as the number of their enum value.
 */
#pragma once

// Small builders of workflow fields and exam values for the report tests.

#include "core/enums/types/MeasureEnums.h"
#include "core/enums/types/UnitsEnums.h"
#include "core/exam/Exam.h"
#include "gui/workflow/FormFields.h"

#include <QString>
#include <QUuid>

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace qov::report::test {

// The tag doubles as the shown text, so a test that tells the two apart has to set text itself.
inline workflow::Field field(workflow::FieldType type, const char* tag,
                             boost::optional<QString> group = boost::none,
                             boost::optional<workflow::VisibleWhen> when = boost::none,
                             std::vector<workflow::Choice> choices = {}) {
    workflow::Field f;
    f.type = type;
    f.text = tag;
    f.tag = tag;
    f.group = std::move(group);
    f.visibleWhen = std::move(when);
    f.choices = std::move(choices);
    return f;
}

// The arguments are in a different order from the members: the name comes last here but first in
// the group, and the second member is left empty.
inline exam::Group group(const char* tag, int index, const QString& name) {
    return {name, QString(), tag, index};
}

// The report tables link an average to its source by the first id, so the order of ids matters; an
// empty list gives an average without a source.
inline exam::Average average(const QString& tag, std::vector<QUuid> ids, double value,
                             boost::optional<UnitType> unit,
                             boost::optional<exam::GroupRef> groupRef = boost::none) {
    exam::Average a;
    a.name = tag;
    a.group = std::move(groupRef);
    a.ids = std::move(ids);
    a.value = value;
    if (unit) {
        a.unit = static_cast<std::int32_t>(*unit);
    }
    return a;
}

// For a gestational age in the Calculations table, inputs must hold exactly one entry, equal to
// the name of the average.
inline exam::Calculation calculation(const QUuid& id, const QString& label,
                                     std::vector<QString> inputs, double value,
                                     boost::optional<UnitType> unit,
                                     boost::optional<exam::GroupRef> groupRef = boost::none) {
    exam::Calculation c;
    c.id = id;
    c.label = label;
    c.group = std::move(groupRef);
    c.inputs = std::move(inputs);
    c.value = value;
    if (unit) {
        c.unit = static_cast<std::int32_t>(*unit);
    }
    return c;
}

inline exam::LabelRow output(const QString& name, const QString& label,
                             std::vector<exam::LabelValue> values) {
    return {name, label, std::move(values)};
}

// Without a unit the stored unit stays none, which is distinct from a unit whose number is 0.
inline exam::LabelValue value(measure::OutputType type, double v, boost::optional<UnitType> unit) {
    exam::LabelValue labelValue{static_cast<std::int32_t>(type), v, boost::none};
    if (unit) {
        labelValue.unit = static_cast<std::int32_t>(*unit);
    }
    return labelValue;
}

// Passing no tag makes an unnamed measurement, the kind that sectionRows lists in the Measurements
// table.
inline exam::Measurement measurement(const QUuid& id, const QString& label,
                                     boost::optional<QString> tag,
                                     std::vector<exam::LabelRow> outputs) {
    exam::Measurement m;
    m.id = id;
    m.label = label;
    m.tag = std::move(tag);
    m.labels = std::move(outputs);
    return m;
}

} // namespace qov::report::test
