#pragma once

// A measurement stored with the captures, and a label pinned to one view of a capture.
// Points are physical (a length or a time and a value), in the measurement's units.

#include "core/exam/Equality.h"
#include "core/exam/Group.h"
#include "core/units/Quantity.h"

#include <boost/optional/optional.hpp>

#include <QSizeF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace qov::exam {

struct PhysicalPoint {
    Quantity x;
    Quantity y;

    auto tied() const { return std::tie(x, y); }
};
QOV_TIED_EQUALITY(PhysicalPoint)

/// A result row: one placed primitive of the measurement.
struct Primitive {
    QString id;
    QString label;
    int kind = 0; ///< 0 to 7
    std::vector<PhysicalPoint> points;

    auto tied() const { return std::tie(id, label, kind, points); }
};
QOV_TIED_EQUALITY(Primitive)

/// One value of a label row: its output type, the value and its optional unit.
struct LabelValue {
    std::int32_t type = 0; ///< the output type
    double value = 0.0;
    boost::optional<std::int32_t> unit;

    auto tied() const { return std::tie(type, value, unit); }
};
QOV_TIED_EQUALITY(LabelValue)

/// A label row: one output of the measurement.
struct LabelRow {
    QString name;
    QString label;
    std::vector<LabelValue> values;

    auto tied() const { return std::tie(name, label, values); }
};
QOV_TIED_EQUALITY(LabelRow)

struct Measurement {
    QUuid id;
    QString label;
    boost::optional<QString> tag;
    boost::optional<GroupRef> group;
    std::vector<Primitive> primitives;
    std::vector<LabelRow> labels;

    auto tied() const { return std::tie(id, label, tag, group, primitives, labels); }
};
QOV_TIED_EQUALITY(Measurement)

/// A label pinned to a view: a text box at an anchor, with lines to its targets.
struct Annotation {
    QString text;
    QSizeF size; ///< of the text box, viewport pixels
    PhysicalPoint anchor;
    std::vector<PhysicalPoint> targets;

    auto tied() const { return std::tie(text, size, anchor, targets); }
};
QOV_TIED_EQUALITY(Annotation)

} // namespace qov::exam
