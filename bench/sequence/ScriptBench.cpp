// Parsing a whole merged script (every section present, about 550 keys, 54 equations)
// beside the YAML library's bare parse of its text, which the script's own layer must stay
// well under; and producing the script for a set of inputs.

#include "core/sequence/Script.h"
#include "core/sequence/tests/ScriptFixture.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::sequence {
namespace {

/// The baseline: the YAML library's own parse of the text.
void scriptYamlLoad(benchmark::State& state) {
    const std::string text = test::fullScriptText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(YAML::Load(text));
    }
}
BENCHMARK(scriptYamlLoad);

/// The script's layer alone: decoding the loaded node, building and pruning the tree.
void parseScriptNode(benchmark::State& state) {
    const YAML::Node node = YAML::Load(test::fullScriptText());
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseScript(node));
    }
}
BENCHMARK(parseScriptNode);

/// Text to producer, as a file is read.
void parseScriptText(benchmark::State& state) {
    const std::string text = test::fullScriptText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseScript(text));
    }
}
BENCHMARK(parseScriptText);

/// Copying the record and evaluating its 54 equations.
void produceScript(benchmark::State& state) {
    const ScriptProducer producer = parseScript(test::fullScriptText());
    const meta::Inputs inputs = test::fullScriptInputs();
    for (auto _ : state) {
        benchmark::DoNotOptimize(producer.produce(inputs));
    }
}
BENCHMARK(produceScript);

/// Writing the script back with its equations.
void encodeScriptWithTree(benchmark::State& state) {
    const ScriptProducer producer = parseScript(test::fullScriptText());
    for (auto _ : state) {
        YAML::Node node;
        encodeScript(producer.value, node, producer.tree.get());
        benchmark::DoNotOptimize(node);
    }
}
BENCHMARK(encodeScriptWithTree);

} // namespace
} // namespace qov::sequence
