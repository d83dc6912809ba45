#pragma once

// What each manual measurement type is made of: its primitives, the calculators that turn
// them into outputs, and how the menus offer it.

#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/MeasureEnums.h"
#include "core/enums/types/UnitsEnums.h"

#include <boost/optional/optional.hpp>

#include <QString>

#include <map>
#include <vector>

namespace qov::measure {

/// The kind of one primitive; stored as an integer with each primitive of a measurement.
enum class PrimitiveType {
    line = 0,
    ellipse = 1,
    cross = 2,
    trace = 3,
    horizontal = 4,
    vertical = 5,
    velocity = 6,
    angle = 7,
};

struct PrimitiveInfo {
    PrimitiveType type = PrimitiveType::line;
    QString id;
    int flags = 0;
};

struct CalcOutput {
    OutputType output = OutputType::distance;
    Calculator calculator = Calculator::distance;
};

struct DoubleCalcOutput {
    QString first;
    QString second;
    OutputType output = OutputType::distance;
    DoubleCalculator calculator = DoubleCalculator::resistiveIndex;
};

bool operator==(const PrimitiveInfo& a, const PrimitiveInfo& b);
bool operator==(const CalcOutput& a, const CalcOutput& b);
bool operator==(const DoubleCalcOutput& a, const DoubleCalcOutput& b);

// These throw std::runtime_error "Unsupported measurement type: N" outside 0..10.
std::vector<PrimitiveInfo> primitivesOf(int type);
std::map<QString, std::vector<CalcOutput>> calculatorsOf(int type);
QString letterOf(int type);
QString iconOf(int type);
ContextType contextOf(int type);

// These never throw: values without an entry have none.
std::vector<DoubleCalcOutput> doubleCalculatorsOf(int type);
boost::optional<UnitType> requiredUnitOf(int type);

} // namespace qov::measure
