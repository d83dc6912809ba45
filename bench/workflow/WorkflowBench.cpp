// Parsing a large workflow description (60 report fields with choices, 80 measurements,
// groups, pictograms) from its text, beside the YAML library's bare load of the same text:
// the records' own share should keep the whole at most 1.5 times the load.

#include "gui/workflow/Workflow.h"
#include "gui/workflow/tests/WorkflowFixtures.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::workflow {
namespace {

/// The baseline.
void workflowYamlLoad(benchmark::State& state) {
    const std::string text = test::largeDescription();
    for (auto _ : state) {
        benchmark::DoNotOptimize(YAML::Load(text));
    }
}
BENCHMARK(workflowYamlLoad);

/// Text to record, as the workflow list loads each description.
void parseWorkflowText(benchmark::State& state) {
    const std::string text = test::largeDescription();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseWorkflow(text.c_str()));
    }
}
BENCHMARK(parseWorkflowText);

/// The records' share alone.
void parseWorkflowNode(benchmark::State& state) {
    const YAML::Node node = YAML::Load(test::largeDescription());
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseWorkflow(node));
    }
}
BENCHMARK(parseWorkflowNode);

} // namespace
} // namespace qov::workflow
