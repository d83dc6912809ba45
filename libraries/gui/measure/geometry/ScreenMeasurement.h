#pragma once

// A placed measurement as it travels between the engine, the screen and captures: the
// input the user's primitives make, the result the engine computes, and the pair of them.

#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/MeasureEnums.h"
#include "core/exam/Group.h"
#include "core/units/Quantity.h"
#include "gui/measure/geometry/Axes.h"

#include <boost/optional/optional.hpp>

#include <QPointF>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

namespace qov::measure {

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

/// A calculator over the points of one primitive; none when the points allow no value.
using SingleFunction = boost::optional<Quantity> (*)(const InputQ& input,
                                                     const std::vector<QPointF>& points);
/// A calculator over the points of two primitives.
using DoubleFunction = boost::optional<Quantity> (*)(const InputQ& input,
                                                     const std::vector<QPointF>& first,
                                                     const std::vector<QPointF>& second);

struct SingleCalc {
    OutputType output = OutputType::distance;
    Calculator calculator = Calculator::distance;
    SingleFunction function = nullptr;
};

struct DoubleCalc {
    OutputType output = OutputType::distance;
    DoubleCalculator calculator = DoubleCalculator::resistiveIndex;
    DoubleFunction function = nullptr;
};

/// One selection of a measurement: what to compute from primitive id (and id2).
struct CalcEntry {
    QString id;
    boost::optional<QString> id2;
    QString label; ///< empty: the output takes the entry's letter
    std::vector<SingleCalc> singles;
    std::vector<DoubleCalc> doubles;
};
/// Built by the engine's caller and only read afterwards.
using CalcListPtr = std::shared_ptr<const std::vector<CalcEntry>>;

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
