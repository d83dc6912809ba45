/*
 * Runs a calculation list against the primitives of one input. Entries refer to primitives by id,
 * their functions receive the points found, and the values returned are gathered into one output
 * per entry. An id that is not found or a function that yields nothing is skipped without a
 * report, while an exception leaves the whole call.
 */
#include "gui/measure/calculation/Calculation.h"

#include "core/enums/Names.h"

#include <algorithm>

namespace qov::measure {
namespace {

// The pointer aims into input.primitives, so it holds only while that vector is unchanged. With
// duplicate ids the first one wins.
const PlacedPrimitive* findPrimitive(const InputQ& input, const QString& id) {
    const auto it = std::find_if(input.primitives.begin(), input.primitives.end(),
                                 [&](const PlacedPrimitive& p) { return p.id == id; });
    return it == input.primitives.end() ? nullptr : &*it;
}

QString outputName(const CalcEntry& entry) {
    // Singles in the entry do not count here: exactly one two-primitive calculation gives the form
    // "calculator(id,id2)", anything else the bare id.
    if (entry.doubles.size() != 1) {
        return entry.id;
    }
    const QString calculator =
        QString::fromStdString(enums::toString(entry.doubles.front().calculator));
    return QStringLiteral("%1(%2,%3)").arg(calculator, entry.id, entry.id2.value_or(QString()));
}

} // namespace

std::vector<Output> calculateOutputs(const InputQ& input, const std::vector<CalcEntry>& entries) {
    std::vector<Output> outputs;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CalcEntry& entry = entries[i];
        const PlacedPrimitive* first = findPrimitive(input, entry.id);
        if (!first) {
            continue;
        }
        std::vector<OutputValue> values;
        for (const SingleCalc& calc : entry.singles) {
            if (!calc.function) {
                continue;
            }
            if (auto value = calc.function(input, first->points)) {
                values.push_back({static_cast<std::int32_t>(calc.output), *value});
            }
        }
        for (const DoubleCalc& calc : entry.doubles) {
            const PlacedPrimitive* second = entry.id2 ? findPrimitive(input, *entry.id2) : nullptr;
            if (!second || !calc.function) {
                continue;
            }
            if (auto value = calc.function(input, first->points, second->points)) {
                values.push_back({static_cast<std::int32_t>(calc.output), *value});
            }
        }
        if (values.empty()) {
            continue;
        }
        // The letter follows the list position, so skipped entries use theirs up: if entry 0
        // yields nothing, entry 1 is still 65 + 1 = 66, "B".
        const QString label = entry.label.isEmpty()
                                  ? QString(QChar::fromLatin1(static_cast<char>((65 + i) % 256)))
                                  : entry.label;
        outputs.push_back({outputName(entry), label, std::move(values)});
    }
    return outputs;
}

} // namespace qov::measure
