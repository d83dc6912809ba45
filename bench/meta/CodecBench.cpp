// Decoding a 200-field document through the codec beside the YAML library's bare parse of
// the same text, and producing a record that holds 100 equations.

#include "core/meta/Codec.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <string>

namespace qov::benchmeta {

// clang-format off
QOV_ENUM(Mode,
    ((off, "off"))
    ((fast, "fast"))
    ((slow, "slow")))
// clang-format on

struct Stage {
    // The fields cover the kinds of value the codec has to handle: numbers with and without a
    // unit, narrow integers, a flag, an enum, text and an optional.
    double depth = 0;
    double gain = 0;
    double ratio = 0;
    std::uint8_t decim = 1;
    std::uint16_t size = 0;
    std::int32_t offset = 0;
    bool enabled = false;
    Mode mode = Mode::off;
    std::string label;
    boost::optional<std::uint8_t> filter;
};

// The pointer is unnamed and never read; its type alone selects this overload. A field added to
// Stage has to be listed here and in both text builders below, or the field counts in their
// comments no longer hold.
inline auto qovFields(const Stage*) {
    using namespace qov::meta;
    return fields(field("depth", &Stage::depth).unit(UnitType::mm).range(0, 300),
                  field("gain", &Stage::gain).unit(UnitType::dB).range(-20, 60),
                  field("ratio", &Stage::ratio), field("decim", &Stage::decim).range(1, 128),
                  field("size", &Stage::size), field("offset", &Stage::offset).required(),
                  field("enabled", &Stage::enabled), field("mode", &Stage::mode),
                  field("label", &Stage::label), field("filter", &Stage::filter));
}

struct Document {
    std::map<std::string, Stage> stages;
};

inline auto qovFields(const Document*) {
    using namespace qov::meta;
    return fields(field("stages", &Document::stages));
}

/// 20 blocks of 10 fields.
std::string constants() {
    // Every value stays inside the declared ranges: depth runs from 10.5 to 29.5 mm, gain from 0
    // to 19 dB and decim from 1 to 20. A larger block count has to respect them too, since decim
    // ends at 128 and gain at 60.
    std::string text = "stages:\n";
    for (int i = 0; i < 20; ++i) {
        text += "  block" + std::to_string(i) + ":\n";
        text += "    depth: " + std::to_string(10 + i) + ".5 mm\n";
        text += "    gain: " + std::to_string(i) + " dB\n";
        // The number is appended as text, so block 8 gets 0.9 and block 9 gets 0.10, not 1.0.
        text += "    ratio: 0." + std::to_string(i + 1) + "\n";
        text += "    decim: " + std::to_string(i + 1) + "\n";
        text += "    size: " + std::to_string(512 + i) + "\n";
        text += "    offset: -" + std::to_string(i) + "\n";
        text += "    enabled: true\n";
        text += "    mode: fast\n";
        text += "    label: stage " + std::to_string(i) + "\n";
        text += "    filter: 3\n";
    }
    return text;
}

/// 10 blocks of 10 fields, every one an equation.
std::string equations() {
    // The equations are quoted because a bare leading brace would start a YAML flow mapping. The
    // names in braces must match the inputs given in produce100Equations.
    std::string text = "stages:\n";
    for (int i = 0; i < 10; ++i) {
        text += "  block" + std::to_string(i) + ":\n";
        text += "    depth: \"{d} * 2\"\n";
        text += "    gain: \"{g} + 1dB\"\n";
        text += "    ratio: \"{r} / 2\"\n";
        text += "    decim: \"{n}\"\n";
        text += "    size: \"{s} * 4\"\n";
        text += "    offset: \"{o} - 1\"\n";
        text += "    enabled: \"{on}\"\n";
        // Picks an enum name by a condition: with on = true the field becomes fast.
        text += "    mode: \"{on} ? fast : slow\"\n";
        text += "    label: \"{m}\"\n";
        text += "    filter: \"{n} + 1\"\n";
    }
    return text;
}

void bareParse(benchmark::State& state) {
    const std::string text = constants();
    for (auto _ : state) {
        benchmark::DoNotOptimize(YAML::Load(text));
    }
}
BENCHMARK(bareParse);

/// The codec's share alone: decoding an already parsed document, with the walker tree.
void codecDecode(benchmark::State& state) {
    // Parsed once, outside the loop, so that the YAML library's share stays out of the timing.
    const YAML::Node node = YAML::Load(constants());
    for (auto _ : state) {
        benchmark::DoNotOptimize(meta::makeProducer<Document>(node));
    }
}
BENCHMARK(codecDecode);

void codecDecodeWithoutTree(benchmark::State& state) {
    const YAML::Node node = YAML::Load(constants());
    for (auto _ : state) {
        // A fresh document for each iteration, so the map is filled from empty every time. The
        // null argument leaves the walker tree out; the difference from codecDecode is what the
        // tree costs.
        Document document;
        meta::decodeRecord(document, node, nullptr);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(codecDecodeWithoutTree);

// Parses inside the loop, so this should come near the sum of bareParse and codecDecode.
void parseAndDecode(benchmark::State& state) {
    const std::string text = constants();
    for (auto _ : state) {
        benchmark::DoNotOptimize(meta::makeProducer<Document>(YAML::Load(text)));
    }
}
BENCHMARK(parseAndDecode);

void produce100Equations(benchmark::State& state) {
    // Parsing and decoding happen once here; the loop times only the evaluation of the equations.
    const auto producer = meta::makeProducer<Document>(YAML::Load(equations()));
    // Chosen so that the results fit the fields: depth is 2 cm * 2 = 40 mm of at most 300, gain 3
    // + 1 = 4 dB, decim 8, size 64 * 4 = 256 and filter 8 + 1 = 9.
    const meta::Inputs inputs = {{"d", Quantity(2, UnitType::cm)},
                                 {"g", Quantity(3, UnitType::dB)},
                                 {"r", Quantity(0.5)},
                                 {"n", Quantity(8)},
                                 {"s", Quantity(64)},
                                 {"o", Quantity(5)},
                                 {"on", true},
                                 {"m", std::string("fast")}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(producer.produce(inputs));
    }
}
BENCHMARK(produce100Equations);

} // namespace qov::benchmeta
