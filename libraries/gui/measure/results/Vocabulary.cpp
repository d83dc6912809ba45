/*
 * Supplies the translated names of measurement types and output kinds, the default selections of a
 * type and the units of an image context. The tables hold source texts that are translated on each
 * call, and are indexed by enum value, so their order must follow the enums.
 */
#include "gui/measure/results/Vocabulary.h"

#include <QCoreApplication>

#include <array>
#include <stdexcept>
#include <string>

namespace qov::measure {

namespace {

struct Text {
    const char* text;
    const char* disambiguation;
};

QString translated(const Text& t) {
    // A null text marks a type without a name and gives an empty string. The disambiguation is
    // part of the translation lookup, so changing it loses existing translations.
    return t.text ? QCoreApplication::translate("measurements", t.text, t.disambiguation)
                  : QString();
}

// Indexed by Type.
constexpr std::array<Text, 11> typeTexts{{
    {"Distance", nullptr},
    {"Multi-Distance", nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"Trace", nullptr},
    {"Ellipse", nullptr},
    {"Gate Distance", nullptr},
    {"Velocity", nullptr},
    {"PSV/EDV", "PSV = Peak Systolic Velocity, EDV = End Diastolic Velocity"},
    {"Time", nullptr},
    {"Heart Rate", nullptr},
}};

// Indexed by OutputType.
constexpr std::array<const char*, 7> outputTexts{
    {"Distance", "Angle", "Ratio", "Area", "Circumference", "Heart Rate", "Velocity"}};

// The calculator numbers are enum values cast in defaultSelections. Zero is a valid one, which is
// why -1 stands for none.
struct Selection {
    const char* id;
    const char* id2;
    Text label;
    int calculator;       ///< -1: none
    int doubleCalculator; ///< -1: none
};

// The first two rows each evaluate one velocity by its id; the last two combine both ids through a
// double calculator.
constexpr std::array<Selection, 4> doubleVelocitySelections{{
    {"velocity 1", nullptr, {"PSV", "PSV = Peak Systolic Velocity"}, 10, -1},
    {"velocity 2", nullptr, {"EDV", "EDV = End Diastolic Velocity"}, 10, -1},
    {"velocity 1", "velocity 2", {"RI", "RI = Resistance Index"}, -1, 0},
    {"velocity 1", "velocity 2", {"SD", "SD = Systolic/Diastolic ratio"}, -1, 1},
}};

} // namespace

QString typeLabel(Type type) {
    const auto index = static_cast<std::size_t>(type);
    // A type beyond the table gives an empty label, unlike outputTypeLabel, which throws. A
    // negative value becomes a huge index and also ends here.
    return index < typeTexts.size() ? translated(typeTexts[index]) : QString();
}

QString outputTypeLabel(OutputType type) {
    const auto value = static_cast<int>(type);
    // Seven texts allow 0 to 6: 6 gives "Velocity", while 7 throws "Unknown output type: 7".
    // Callers showing stored data catch this.
    if (value < 0 || value >= static_cast<int>(outputTexts.size())) {
        throw std::runtime_error("Unknown output type: " + std::to_string(value));
    }
    return translated({outputTexts[static_cast<std::size_t>(value)], nullptr});
}

std::vector<workflow::MeasureSelect> defaultSelections(Type type) {
    std::vector<workflow::MeasureSelect> result;
    // Types other than doubleVelocity have no default selections and get an empty vector.
    if (type != Type::doubleVelocity) {
        return result;
    }
    for (const Selection& s : doubleVelocitySelections) {
        workflow::MeasureSelect select;
        select.id = QString::fromLatin1(s.id);
        if (s.id2) {
            select.id2 = QString::fromLatin1(s.id2);
        }
        select.label = translated(s.label);
        if (s.calculator >= 0) {
            select.calculator = static_cast<Calculator>(s.calculator);
        }
        if (s.doubleCalculator >= 0) {
            select.doubleCalc = static_cast<DoubleCalculator>(s.doubleCalculator);
        }
        result.push_back(std::move(select));
    }
    return result;
}

// Only the spectrum context depends on spectrumIsM. The vibro context throws, so callers must not
// ask for its units.
PointUnits contextUnits(ContextType context, bool spectrumIsM) {
    switch (context) {
    case ContextType::bColor:
        return {UnitType::mm, UnitType::mm};
    case ContextType::spectrum:
        return {UnitType::ms, spectrumIsM ? UnitType::mm : UnitType::cmPerS};
    case ContextType::vibro:
        throw std::runtime_error("Units unknown for vibro context");
    }
    // Reached only by a value outside the enumerators handled above, for example one cast from a
    // number.
    throw std::runtime_error("Unknown context type: " + std::to_string(static_cast<int>(context)));
}

} // namespace qov::measure
