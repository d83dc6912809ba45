/*
 * Answers questions about a measurement type from one constant table, in which a row's position is
 * the type number. The public functions find the row and copy its Latin-1 literals and enum values
 * into Qt strings and containers, so callers hold no pointers into the table. Within a row, the
 * calculators refer to primitives by id text, not by position. Lookups through rowOf() throw for
 * an unknown number, while those through findRow() treat it as a type with nothing to report.
 */
#include "gui/measure/calculation/Types.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace qov::measure {

namespace {

using P = PrimitiveType;
using O = OutputType;
using C = Calculator;
using D = DoubleCalculator;

struct PrimitiveRow {
    P type;
    const char* id;
    int flags;
};

// One value computed from a single primitive. Several rows may name the same primitive, and
// calculatorsOf() gathers them under that id.
struct CalcRow {
    const char* primitive;
    O output;
    C calculator;
};

// One value computed from two primitives. The order of first and second is kept through to
// DoubleCalcOutput, so swapping them here swaps the operands a caller sees.
struct DoubleRow {
    const char* first;
    const char* second;
    O output;
    D calculator;
};

// Everything known about one type. The fields are filled by position in typeRows(), so a new field
// or a changed order must be carried through each row.
struct TypeRow {
    std::initializer_list<PrimitiveRow> primitives;
    std::initializer_list<CalcRow> calculators;
    std::initializer_list<DoubleRow> doubles;
    const char* letter;
    const char* icon;
    ContextType context;
    // None means the type asks for no particular unit; requiredUnitOf() gives the same answer for
    // an unknown type.
    boost::optional<UnitType> requiredUnit;
};

const TypeRow* typeRows() {
    // The index of a row is its public type number, so inserting or reordering rows renumbers
    // types; new ones belong at the end. The array must stay static, because an initializer_list
    // only refers to its elements and these live as long as the rows do.
    static const TypeRow rows[] = {
        {{{P::line, "line", 0}},
         {{"line", O::distance, C::distance}},
         {},
         "D",
         "distance.svg",
         ContextType::bColor,
         boost::none},
        {{{P::line, "line 1", 0}, {P::line, "line 2", 3}},
         {{"line 1", O::distance, C::distance}, {"line 2", O::distance, C::distance}},
         {},
         "D",
         "double_distance.svg",
         ContextType::bColor,
         boost::none},
        {{{P::cross, "cross", 0}},
         {{"cross", O::distance, C::axisA},
          {"cross", O::distance, C::axisB},
          {"cross", O::ratio, C::axisRatio}},
         {},
         "D",
         "cross.svg",
         ContextType::bColor,
         boost::none},
        // The second "angle between" names a primitive the type does not place.
        {{{P::angle, "angle 1", 0}, {P::angle, "angle 2", 1}},
         {},
         {{"angle 1", "angle 2", O::angle, D::angleBetween},
          {"angle 1", "angle 3", O::angle, D::angleBetween}},
         "A",
         "angle.svg",
         ContextType::bColor,
         boost::none},
        {{{P::trace, "trace", 0}},
         {{"trace", O::distance, C::distance}, {"trace", O::area, C::traceArea}},
         {},
         "T",
         "trace.svg",
         ContextType::bColor,
         boost::none},
        {{{P::ellipse, "ellipse", 0}},
         {{"ellipse", O::perimeter, C::ellipsePerimeter}, {"ellipse", O::area, C::ellipseArea}},
         {},
         "E",
         "ellipse.svg",
         ContextType::bColor,
         boost::none},
        {{{P::vertical, "vertical", 0}},
         {{"vertical", O::distance, C::verticalDistance}},
         {},
         "D",
         "gate_distance.svg",
         ContextType::spectrum,
         UnitType::mm},
        {{{P::velocity, "velocity", 0}},
         {{"velocity", O::velocity, C::velocity}},
         {},
         "V",
         "velocity.svg",
         ContextType::spectrum,
         UnitType::cmPerS},
        {{{P::velocity, "velocity 1", 0}, {P::velocity, "velocity 2", 0}},
         {{"velocity 1", O::velocity, C::velocity}, {"velocity 2", O::velocity, C::velocity}},
         {{"velocity 1", "velocity 2", O::ratio, D::resistiveIndex},
          {"velocity 1", "velocity 2", O::ratio, D::sdRatio}},
         "V",
         "double_velocity.svg",
         ContextType::spectrum,
         UnitType::cmPerS},
        {{{P::horizontal, "horizontal", 0}},
         {{"horizontal", O::distance, C::horizontalDistance}},
         {},
         "T",
         "time.svg",
         ContextType::spectrum,
         boost::none},
        {{{P::horizontal, "horizontal", 0}},
         {{"horizontal", O::heartRate, C::heartRate}},
         {},
         "H",
         "heart.svg",
         ContextType::spectrum,
         boost::none},
    };
    return rows;
}

// Must equal the number of rows in typeRows(), since findRow() checks the index against this
// alone. The valid types are therefore 0 to 10.
constexpr int typeCount = 11;

// Gives null for a negative number or one past the last row, leaving the caller to choose between
// throwing and an empty answer.
const TypeRow* findRow(int type) {
    return type >= 0 && type < typeCount ? &typeRows()[type] : nullptr;
}

// The reference stays valid for the rest of the program, as it points into the static table.
const TypeRow& rowOf(int type) {
    if (const TypeRow* row = findRow(type)) {
        return *row;
    }
    throw std::runtime_error("Unsupported measurement type: " + std::to_string(type));
}

} // namespace

bool operator==(const PrimitiveInfo& a, const PrimitiveInfo& b) {
    return a.type == b.type && a.id == b.id && a.flags == b.flags;
}

bool operator==(const CalcOutput& a, const CalcOutput& b) {
    return a.output == b.output && a.calculator == b.calculator;
}

bool operator==(const DoubleCalcOutput& a, const DoubleCalcOutput& b) {
    return a.first == b.first && a.second == b.second && a.output == b.output &&
           a.calculator == b.calculator;
}

std::vector<PrimitiveInfo> primitivesOf(int type) {
    std::vector<PrimitiveInfo> result;
    for (const auto& p : rowOf(type).primitives) {
        result.push_back({p.type, QString::fromLatin1(p.id), p.flags});
    }
    return result;
}

std::map<QString, std::vector<CalcOutput>> calculatorsOf(int type) {
    std::map<QString, std::vector<CalcOutput>> result;
    for (const auto& c : rowOf(type).calculators) {
        // The index operator creates the list on first sight of an id, and later rows append to
        // it. Type 2 has three rows for "cross" and so yields one key holding axisA, axisB and
        // axisRatio in that order. The keys themselves are sorted by the map, not kept in table
        // order, and type 3 gives an empty map because it has only double calculators.
        result[QString::fromLatin1(c.primitive)].push_back({c.output, c.calculator});
    }
    return result;
}

QString letterOf(int type) {
    return QString::fromLatin1(rowOf(type).letter);
}

QString iconOf(int type) {
    return QString::fromLatin1(rowOf(type).icon);
}

ContextType contextOf(int type) {
    return rowOf(type).context;
}

std::vector<DoubleCalcOutput> doubleCalculatorsOf(int type) {
    std::vector<DoubleCalcOutput> result;
    // An unknown type skips the loop and returns the same empty list as a known type without
    // double calculators, such as type 0.
    if (const TypeRow* row = findRow(type)) {
        for (const auto& d : row->doubles) {
            result.push_back({QString::fromLatin1(d.first), QString::fromLatin1(d.second), d.output,
                              d.calculator});
        }
    }
    return result;
}

boost::optional<UnitType> requiredUnitOf(int type) {
    const TypeRow* row = findRow(type);
    return row ? row->requiredUnit : boost::none;
}

} // namespace qov::measure
