/*
 * Selects the formulas of a workflow's tables that its measurements can feed. Each table is walked
 * once for formulas on measurements alone and, if chained, a second time for formulas on the
 * results of the first walk. Inputs are matched by group and by base tag.
 */
#include "gui/measure/calculation/TableEquations.h"

#include "gui/workflow/Workflow.h"

#include <algorithm>
#include <utility>

namespace qov::measure {

namespace {

/// The group of the formula and the measurement tag of the input (before any "::").
using Key = std::pair<boost::optional<QString>, QString>;

Key keyOf(const Equation& equation, const EquationInput& input) {
    // Cuts an input tag such as A::x::y down to A; a tag without "::" stays whole.
    return {equation.group, input.tag.section(QStringLiteral("::"), 0, 0)};
}

bool namesMeasurement(const workflow::Workflow& workflow, const Key& key) {
    return std::any_of(workflow.measurements.begin(), workflow.measurements.end(),
                       [&key](const workflow::Measurement& m) {
                           // An absent group matches only an absent group.
                           return m.tag && *m.tag == key.second && m.group == key.first;
                       });
}

template <class Test>
bool allInputs(const Equation& equation, Test test) {
    // Holds for an empty list, so a formula without inputs passes whatever the test.
    return std::all_of(equation.inputs.begin(), equation.inputs.end(),
                       [&](const EquationInput& input) { return test(keyOf(equation, input)); });
}

} // namespace

std::vector<Equation> tableEquations(const std::shared_ptr<const workflow::Workflow>& workflow,
                                     bool chained) {
    std::vector<Equation> chosen;
    if (!workflow) {
        return chosen;
    }
    for (const QString& name : workflow->authors) {
        const Author author = loadAuthor(name);
        std::vector<Key> results;
        for (const Equation& equation : author.equations) {
            if (allInputs(equation,
                          [&](const Key& key) { return namesMeasurement(*workflow, key); })) {
                chosen.push_back(equation);
                results.emplace_back(equation.group, equation.tag);
            }
        }
        if (!chained) {
            continue;
        }
        // Starts after the first walk is complete, so the order within the table does not matter.
        // results is not extended here: with A measured, B from A, C from B and D from C, the
        // choice is B and C but not D.
        for (const Equation& equation : author.equations) {
            if (allInputs(equation, [&](const Key& key) {
                    return std::find(results.begin(), results.end(), key) != results.end();
                })) {
                chosen.push_back(equation);
            }
        }
    }
    return chosen;
}

} // namespace qov::measure
