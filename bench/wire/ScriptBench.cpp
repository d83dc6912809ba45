// The set-script payloads are packed once per imaging-mode change, on the socket driver's
// strand; the bare verifier over the same bytes is the baseline, and a plain copy of the
// record shows what building its maps and vectors costs by itself.

#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/wire/Builder.h"
#include "core/wire/Convert.h"
#include "core/wire/script_generated.h"
#include "core/wire/sequences_generated.h"
#include "core/wire/tests/ScriptSample.h"

#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <vector>

namespace {

using namespace qov;

/// Every section, six blocks each, 64-point curves.
const sequence::Script& realisticScript() {
    static const sequence::Script script = comm::testing::sampleScript(6, 64);
    return script;
}

/// Eight sequences of 128 events.
const sequence::Sequences& realisticSequences() {
    static const sequence::Sequences sequences = comm::testing::sampleSequences(8, 128);
    return sequences;
}

template <class W>
void verifyOnly(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        flatbuffers::Verifier verifier(bytes.data(), bytes.size(), 64, 1000000, true);
        benchmark::DoNotOptimize(verifier.VerifyBuffer<W>(nullptr));
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

template <class T>
void decode(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(comm::fromBytes<T>(bytes.data(), bytes.size()));
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

/// Counts how often the reused builder's buffer moved after the first pack.
template <class T>
void packReused(benchmark::State& state, const T& record) {
    comm::Builder builder;
    comm::pack(record, builder);
    const std::uint8_t* end = builder.data() + builder.size();
    double growths = 0;
    for (auto _ : state) {
        comm::pack(record, builder);
        benchmark::DoNotOptimize(builder.data());
        if (builder.data() + builder.size() != end) {
            ++growths;
            end = builder.data() + builder.size();
        }
    }
    state.counters["growthsAfterFirst"] = growths;
}

template <class T>
void copyOnly(benchmark::State& state, const T& record) {
    for (auto _ : state) {
        T copy = record;
        benchmark::DoNotOptimize(copy);
    }
}

void copyScript(benchmark::State& state) {
    copyOnly(state, realisticScript());
}
BENCHMARK(copyScript);

void verifyScript(benchmark::State& state) {
    verifyOnly<wire::fb::sequence_Script>(state, comm::toBytes(realisticScript()));
}
BENCHMARK(verifyScript);

void fromBytesScript(benchmark::State& state) {
    decode<sequence::Script>(state, comm::toBytes(realisticScript()));
}
BENCHMARK(fromBytesScript);

void packScript(benchmark::State& state) {
    packReused(state, realisticScript());
}
BENCHMARK(packScript);

void copySequences(benchmark::State& state) {
    copyOnly(state, realisticSequences());
}
BENCHMARK(copySequences);

void verifySequences(benchmark::State& state) {
    verifyOnly<wire::fb::sequence_Sequences>(state, comm::toBytes(realisticSequences()));
}
BENCHMARK(verifySequences);

void fromBytesSequences(benchmark::State& state) {
    decode<sequence::Sequences>(state, comm::toBytes(realisticSequences()));
}
BENCHMARK(fromBytesSequences);

void packSequences(benchmark::State& state) {
    packReused(state, realisticSequences());
}
BENCHMARK(packSequences);

} // namespace
