#pragma once

// The table formulas that apply to a workflow.

#include "gui/measure/calculation/Author.h"

#include <memory>
#include <vector>

namespace qov::workflow {
struct Workflow;
} // namespace qov::workflow

namespace qov::measure {

/// Per table file the workflow names, in order: the formulas whose inputs are all workflow
/// measurements, then, when chained, those fed only by results of the former (one level).
/// Table loading errors propagate; a null workflow has none.
std::vector<Equation> tableEquations(const std::shared_ptr<const workflow::Workflow>& workflow,
                                     bool chained);

} // namespace qov::measure
