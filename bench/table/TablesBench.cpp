// The hardware table build against plain copies of the bytes it produces, and a gain change
// that rebuilds one table against the full build. Compare within one run:
//   TablesFullBuild / MemcpyOfTableBytes   (goal: at most 100)
//   TablesTopGainChange / TablesFullBuild  (goal: at most 1/20, with rebuilt = 1)

#include "bench/support/TableFixtures.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/table/BuildState.h"
#include "core/table/Processor.h"
#include "core/table/Table.h"
#include "core/table/Tables.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qov::table {
namespace {

/// The authored script with a B sequence widened to one event per line position and
/// repeated, for about 2000 events in all.
struct Realistic {
    sequence::Script script = benchsupport::fullScript();
    sequence::Sequences sequences = benchsupport::loadSequences("sequences-full.yml");
    Probe probe = benchsupport::v2Probe();
    UserControlsCalc controls;
    parameter::Map parameters = benchsupport::loadParameters("parameters-color.yml");

    Realistic() {
        sequence::SequenceInfo& b = sequences.seq.at("b");
        // A copy, because clear() destroys the original before the loop uses it as the template.
        const sequence::EventInfo first = b.events.front();
        b.events.clear();
        for (int i = 0; i < 176; ++i) {
            sequence::EventInfo event = first;
            // The 176 events run from 8.0 to 183.0 in steps of one, and just the first carries the
            // sync.
            event.el = 8.0 + i;
            event.sync = i == 0;
            b.events.push_back(event);
        }
        // The 176 matches the number of events made above, so change both together. With 176 × 10
        // = 1760 here and 3 × 64 = 192 below, the two products add up to 1952, in line with the
        // roughly 2000 events intended.
        b.repeat = {{176, 10, 0.0, 0.0}};
        sequences.seq.at("cfi").repeat = {{3, 64, 0.0, 0.0}};
    }

    struct Shared {
        std::shared_ptr<const sequence::Script> script;
        std::shared_ptr<const sequence::Sequences> sequences;
        std::shared_ptr<const Probe> probe;
        std::shared_ptr<const UserControlsCalc> controls;
        std::shared_ptr<const parameter::Map> parameters;
    };

    /// Fresh copies, as the simulated scanner passes them on every upload.
    Shared fresh(double topGain = 0.0) const {
        // The gain is set on a copy, so the shared inputs stay as loaded and each call starts from
        // the same controls.
        UserControlsCalc gains = controls;
        gains.topGain = topGain;
        return {std::make_shared<sequence::Script>(script),
                std::make_shared<sequence::Sequences>(sequences), std::make_shared<Probe>(probe),
                std::make_shared<UserControlsCalc>(gains),
                std::make_shared<parameter::Map>(parameters)};
    }
};

// The fixtures are loaded once, on first use; the benchmarks make that call before their timed
// loops, so loading is not measured.
const Realistic& realistic() {
    static const Realistic inputs;
    return inputs;
}

void build(Tables& tables, const Realistic::Shared& in) {
    tables.build(in.script, in.sequences, in.probe, in.controls, in.parameters);
}

// Sums blocks 0 to 8 inclusive, the same nine that MemcpyOfTableBytes copies; the two ranges must
// stay equal for the byte counter to be true.
std::size_t tableBytes(const Tables& tables) {
    std::size_t total = 0;
    for (int block = 0; block <= 8; ++block) {
        total += tables.table(static_cast<driver::Block>(block)).size();
    }
    return total;
}

void TablesFullBuild(benchmark::State& state) {
    const Realistic::Shared in = realistic().fresh();
    std::size_t events = 0;
    for (auto _ : state) {
        // A new object in each iteration leaves no earlier tables to reuse, which makes this a
        // full build; its destruction is timed as well.
        Tables tables;
        build(tables, in);
        benchmark::DoNotOptimize(tables.processor().data());
        // Reset each time, so that the counter reports the events of one build and not a sum over
        // the iterations.
        events = 0;
        for (const auto& entry : tables.state()->sequenceOutputs) {
            events += static_cast<std::size_t>(entry.second.eventCount);
        }
    }
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(TablesFullBuild)->Unit(benchmark::kMicrosecond);

void MemcpyOfTableBytes(benchmark::State& state) {
    Tables tables;
    build(tables, realistic().fresh());
    std::vector<std::vector<std::uint8_t>> copies;
    for (int block = 0; block <= 8; ++block) {
        // The targets are allocated at their final sizes before the loop, so only the copying is
        // timed.
        copies.emplace_back(tables.table(static_cast<driver::Block>(block)).size());
    }
    for (auto _ : state) {
        for (int block = 0; block <= 8; ++block) {
            const Table& table = tables.table(static_cast<driver::Block>(block));
            // An empty table may have a null data pointer, which memcpy must not be given even for
            // zero bytes.
            if (table.size() != 0) {
                std::memcpy(copies[block].data(), table.data(), table.size());
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(tableBytes(tables));
}
BENCHMARK(MemcpyOfTableBytes)->Unit(benchmark::kMicrosecond);

void TablesTopGainChange(benchmark::State& state) {
    Tables tables;
    build(tables, realistic().fresh());
    // The first build used gain 0.0 and the loop then alternates 3.0 and -3.0, so each build sees
    // a gain other than the last one. Both sets are made beforehand, which keeps the copying of
    // inputs out of the timing.
    const Realistic::Shared gains[] = {realistic().fresh(3.0), realistic().fresh(-3.0)};
    int next = 0;
    std::size_t rebuilt = 0;
    for (auto _ : state) {
        build(tables, gains[next]);
        // Flips the index between 0 and 1.
        next ^= 1;
        // Holds the count of the latest build; the goal stated above expects 1.
        rebuilt = tables.rebuilt().size();
    }
    state.counters["rebuilt"] = static_cast<double>(rebuilt);
}
BENCHMARK(TablesTopGainChange)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qov::table
