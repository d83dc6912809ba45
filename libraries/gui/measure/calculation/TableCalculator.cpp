/*
 * Evaluates one table formula over values that the caller looks up by tag. The constructor parses
 * the formula and maps each name used in it to a tag, a unit and a range. On calculate, inputs are
 * fetched, converted and range-checked, then the formula runs and its result goes through the same
 * steps. Missing or out-of-range values give nothing, while errors in the table throw.
 */
#include "gui/measure/calculation/TableCalculator.h"

#include "core/parameter/Value.h"
#include "core/units/Conversion.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qov::measure {

namespace {

// Both bounds belong to the range. Without a range everything passes, even a NaN.
bool inRange(const boost::optional<Range>& range, double value) {
    // Written so that a NaN is outside.
    return !range || (range->from <= value && value <= range->to);
}

} // namespace

TableCalculator::TableCalculator(const Equation& source)
    : equation(source.equation), id(source.id), tag(source.tag), label(source.label),
      forceUnits(source.forceUnits), units(source.units), range(source.range) {
    inputTags.reserve(source.inputs.size());
    for (const auto& input : source.inputs) {
        // When a name occurs twice, emplace keeps the first input, whereas inputTags lists the
        // tags of both.
        inputs.emplace(input.as, Input{input.units, input.tag, input.range});
        inputTags.push_back(input.tag);
    }
}

boost::optional<double> TableCalculator::inputValue(const QString& name,
                                                    const Lookup& lookup) const {
    const Input& input = inputs.at(name);
    const auto value = lookup(input.tag);
    if (!value) {
        return boost::none;
    }
    // Converted before the check, because the range is meant in the input's own units.
    const double converted = value->valueIn(input.units);
    if (!inRange(input.range, converted)) {
        return boost::none;
    }
    return converted;
}

boost::optional<Quantity> TableCalculator::calculate(const Lookup& lookup) const {
    // Checked up front, so an empty lookup fails even for a formula that refers to no input.
    if (!lookup) {
        throw std::bad_function_call();
    }
    // Both the presence check and the evaluation ask for each input: read each once.
    struct Read {
        QString name;
        boost::optional<double> value;
        UnitType units;
    };
    boost::container::small_vector<Read, 4> read;
    const auto valueOf = [&](const QString& name) -> const Read& {
        for (const Read& entry : read) {
            if (entry.name == name) {
                return entry;
            }
        }
        // The returned reference holds only until the next new name is added, since growth can
        // move the entries; callers use it at once.
        read.push_back({name, inputValue(name, lookup), inputs.at(name).units});
        return read.back();
    };
    // No reference at all, or every plain one and at least one reference available: a
    // formula of optional references alone needs one of them.
    const bool ready =
        equation.hasInputs([&](const QString& name) { return valueOf(name).value.has_value(); });
    if (!ready) {
        return boost::none;
    }
    const auto value = equation.evaluate([&](const QString& name) -> equation::Lookup {
        const Read& x = valueOf(name);
        if (!x.value) {
            return std::monostate{};
        }
        // Under forceUnits the formula sees bare numbers: 3 and 4 multiply to a plain 12, which is
        // then labelled with the table's units unconverted.
        if (forceUnits) {
            return Quantity(*x.value);
        }
        return Quantity(*x.value, x.units);
    });
    // A copy: the reference would point into the temporary optional.
    const Quantity result = parameter::valueAs<Quantity>(parameter::toOptional(value), "equation");
    double number = result.value;
    if (forceUnits) {
        if (result.unit) {
            throw std::runtime_error("Table for " + tag.toStdString() +
                                     " has equation that outputs units of " +
                                     units::unitText(*result.unit));
        }
    } else {
        number = result.valueIn(units);
    }
    if (!inRange(range, number)) {
        return boost::none;
    }
    return Quantity(number, units);
}

// Compares whole tags, including any part after "::".
bool TableCalculator::usesAnyTag(const std::set<QString>& tags) const {
    return std::any_of(inputTags.begin(), inputTags.end(),
                       [&tags](const QString& t) { return tags.count(t) > 0; });
}

} // namespace qov::measure
