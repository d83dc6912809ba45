#pragma once

// A placed measurement as it travels between the engine, the screen and captures: the
// input the user's primitives make, the result the engine computes, and the pair of them.

#include "core/enums/types/Image.h"
#include "core/exam/Group.h"
#include "core/units/Quantity.h"

#include <boost/optional/optional.hpp>

#include <QPointF>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

namespace qov::measure {

/// The units of the two coordinates of every point of an input.
struct PointUnits {
    UnitType x = UnitType::mm;
    UnitType y = UnitType::mm;
};

struct PlacedPrimitive {
    QString id;
    QString text;
    int type = 0;
    std::vector<QPointF> points; ///< in the input's units, in placement order
};

struct InputQ {
    PointUnits units;
    QUuid id;
    QString label;
    boost::optional<QString> tag;
    boost::optional<exam::GroupRef> group;
    std::vector<PlacedPrimitive> primitives;
};
using InputQPtr = std::shared_ptr<const InputQ>;

struct OutputValue {
    std::int32_t output = 0; ///< an OutputType
    Quantity value;
};

struct Output {
    QString name;
    QString label;
    std::vector<OutputValue> values;
};

struct Result {
    QUuid id;
    QString label;
    std::vector<Output> outputs;
};
using ResultPtr = std::shared_ptr<const Result>;

/// A measurement as shown in one context; the result is null until one arrives.
struct ScreenMeasurement {
    InputQPtr input;
    ResultPtr result;
};

using VisibleMap = std::map<ContextType, std::vector<ScreenMeasurement>>;

} // namespace qov::measure
