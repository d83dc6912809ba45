// The repeating-event compression on three tables of 16384 events beside copying the same
// event list (what producing the sequences already costs), and the decoding of a loaded
// table-form document beside the YAML library's bare parse of its text, with 2048 events per
// sequence, and 128, the size the smoke run takes.

#include "core/sequence/Compression.h"
#include "core/sequence/Sequences.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

namespace qov::sequence {
namespace {

constexpr int tableSize = 16384;

EventInfo event(std::string tx, double el, std::string rx = "r") {
    EventInfo e;
    e.el = el;
    e.tx = std::move(tx);
    e.rx = {{0.5, 0.0, std::move(rx)}};
    e.tgc = "t";
    return e;
}

/// Four different events repeated with a constant step: one run.
std::vector<EventInfo> oneRun() {
    std::vector<EventInfo> events;
    for (int i = 0; i < tableSize; ++i) {
        events.push_back(event("t" + std::to_string(i % 4), static_cast<double>(i / 4) * 0.125));
    }
    return events;
}

/// One receive name per event: no two alike, every comparison fails at the last field.
std::vector<EventInfo> nothingAlike() {
    std::vector<EventInfo> events;
    for (int i = 0; i < tableSize; ++i) {
        events.push_back(event("b", i * 0.03125, "r" + std::to_string(i)));
    }
    return events;
}

/// Alike events in runs of three whose step changes from one run to the next.
std::vector<EventInfo> runsOfThree() {
    std::vector<EventInfo> events;
    for (int i = 0; i < tableSize; ++i) {
        const int run = i / 3;
        events.push_back(event("b", run * 10.0 + (i % 3) * (1 + run % 3)));
    }
    return events;
}

using Table = std::vector<EventInfo> (*)();
const Table tables[] = {oneRun, nothingAlike, runsOfThree};

void copyEvents(benchmark::State& state) {
    const std::vector<EventInfo> events = tables[state.range(0)]();
    for (auto _ : state) {
        std::vector<EventInfo> copy = events;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(copyEvents)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void compressEvents(benchmark::State& state) {
    SequenceInfo original;
    original.events = tables[state.range(0)]();
    SequenceInfo sequence;
    for (auto _ : state) {
        state.PauseTiming();
        sequence = original;
        state.ResumeTiming();
        compressRepeatingEvents(sequence);
        benchmark::DoNotOptimize(sequence.events.data());
    }
    state.counters["stored"] = static_cast<double>(sequence.events.size());
    state.counters["instructions"] = static_cast<double>(sequence.repeat.size());
}
BENCHMARK(compressEvents)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

/// Two sequences of `events` events each, with their transmit and receive settings.
std::string document(std::int64_t events) {
    std::string text = "tx:\n  b: {shape: \"+-\", focus: 30 mm, freq: 5 MHz, f-number: 2}\n"
                       "rx:\n  r: {shallowfreq: 6 MHz, deepfreq: 3 MHz, fnumber: 1.5, ftype: "
                       "dynamic}\nseq:\n";
    for (const char* name : {"bmode", "cfm"}) {
        text += std::string("  ") + name +
                ":\n    start: 0.5 cm\n    end: \"{depth}\"\n    decim: "
                "2\n    output: IQ\n    events:\n";
        for (std::int64_t i = 0; i < events; ++i) {
            text += "      - {el: " + std::to_string(i % 256) +
                    ".25, angle: " + std::to_string(i % 20 - 10) +
                    " °, tx: b, rx: [{el-offset: 0.5, rx: r}], tgc: t, lineDuration: 80 µs}\n";
        }
    }
    return text;
}

void loadText(benchmark::State& state) {
    const std::string text = document(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(YAML::Load(text));
    }
}
BENCHMARK(loadText)->Arg(2048)->Arg(128)->Unit(benchmark::kMillisecond);

void parseLoadedNode(benchmark::State& state) {
    const YAML::Node node = YAML::Load(document(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseSequences(node));
    }
}
BENCHMARK(parseLoadedNode)->Arg(2048)->Arg(128)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qov::sequence
