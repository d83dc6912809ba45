/*
 * Chooses the rows of a results list from calculations, shown measurement ids and the measurements
 * themselves. Calculations come first and mark their input measurements as used; the remaining
 * shown measurements follow in the order of their ids. All public functions go through rows(), and
 * differ only in whether they pass calculations and whether they keep the ids.
 */
#include "gui/measure/results/ResultRows.h"

#include "core/units/QuantityException.h"
#include "gui/measure/results/Summary.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace qov::measure {

namespace {

using Row = std::pair<QUuid, ResultSummary>;

// The pointer refers into the given vector and is null for an unknown id.
const exam::Measurement* find(const std::vector<exam::Measurement>& measurements, const QUuid& id) {
    const auto found = std::find_if(measurements.begin(), measurements.end(),
                                    [&](const exam::Measurement& m) { return m.id == id; });
    return found == measurements.end() ? nullptr : &*found;
}

// Both input.measurement and input.value must be set, since they are dereferenced without a test;
// rows() checks them first.
bool unchanged(const CalculationInput& input, const std::vector<exam::Measurement>& measurements) {
    const exam::Measurement* measured = find(measurements, *input.measurement);
    if (!measured || measured->labels.size() != 1 || measured->labels.front().values.size() != 1) {
        return false;
    }
    const Quantity quantity = storedQuantity(measured->labels.front().values.front());
    try {
        // The current value is converted to the unit the input had. For an input of 12.5, a
        // current 12.5000005 is within the tolerance, while 12.51 marks the calculation as stale.
        return std::abs(quantity.valueIn(input.value->unit) - input.value->value) <= 1e-6;
    } catch (const QuantityException&) {
        // A unit that no longer converts is a changed measurement.
        return false;
    }
}

std::vector<Row> rows(const std::vector<ContextCalculation>& calculations,
                      const std::vector<QUuid>& shown,
                      const std::vector<exam::Measurement>& measurements) {
    std::vector<Row> result;
    std::set<QUuid> used;
    const auto isShown = [&](const QUuid& id) {
        return std::find(shown.begin(), shown.end(), id) != shown.end();
    };
    for (const ContextCalculation& calc : calculations) {
        const bool stale =
            std::any_of(calc.inputs.begin(), calc.inputs.end(), [&](const CalculationInput& input) {
                // Inputs without a measurement or without a value have nothing to compare and
                // never make a calculation stale.
                return input.measurement && input.value && !unchanged(input, measurements);
            });
        const bool showsOne =
            std::any_of(calc.inputs.begin(), calc.inputs.end(), [&](const CalculationInput& input) {
                return input.measurement && isShown(*input.measurement);
            });
        if (stale || calc.inputs.empty() || !showsOne) {
            continue;
        }
        // Only a calculation that gets a row marks its inputs. With A, B and D shown and a
        // calculation over A and B, the rows are the calculation and D; if A has changed, they are
        // A, B and D.
        for (const CalculationInput& input : calc.inputs) {
            if (input.measurement) {
                used.insert(*input.measurement);
            }
        }
        result.emplace_back(calc.id, calculationOutput(calc));
    }
    for (const QUuid& id : shown) {
        if (used.count(id)) {
            continue;
        }
        // A shown id without a measurement is skipped and produces no row.
        if (const exam::Measurement* measured = find(measurements, id)) {
            result.emplace_back(id, storedSummary(*measured));
        }
    }
    return result;
}

} // namespace

std::vector<ResultItem> resultItems(const std::vector<ContextCalculation>& calculations,
                                    const std::vector<QUuid>& shown,
                                    const std::vector<exam::Measurement>& measurements) {
    std::vector<ResultItem> items;
    for (const Row& row : rows(calculations, shown, measurements)) {
        items.emplace_back(row.first, row.second);
    }
    return items;
}

std::vector<ResultItem> resultItems(const exam::Context& context,
                                    const std::vector<exam::Measurement>& measurements) {
    // With no calculations nothing is marked as used, so each shown id that is found gives a row.
    return resultItems({}, context.measurementIds, measurements);
}

std::vector<ResultSummary> contextOutputs(const std::vector<exam::Context>& contexts,
                                          const std::vector<exam::Measurement>& measurements) {
    std::vector<ResultSummary> outputs;
    for (const exam::Context& context : contexts) {
        // The rows belong to a temporary that lives until the loop ends, so their summaries can be
        // moved out.
        for (Row& row : rows({}, context.measurementIds, measurements)) {
            outputs.push_back(std::move(row.second));
        }
    }
    return outputs;
}

} // namespace qov::measure
