// A realistic preset (about 100 parameters, 25 equations chained up to three deep, with units
// and conditionals) loaded into a collection. One change of the PW PRF and the re-evaluations
// it triggers, beside a hand-written function computing the same values from the same
// quantities. Allocations made during the timed loop are reported per iteration.

#include "core/equation/Equation.h"
#include "core/parameter/Collection.h"
#include "core/testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using qov::Quantity;
using qov::parameter::Collection;
using qov::parameter::Definitions;
using U = qov::UnitType;

// Builds one preset and measures the work behind a PRF change at four levels: plain arithmetic,
// equations fed by name, equations fed by position, and a full Collection whose parameters update
// each other. A fifth benchmark times loading the preset itself. The four change benchmarks toggle
// the PRF between 4 and 4.5 kHz and read the allocation counter just before and just after the
// loop, so set-up stays out of the figure. Those that bypass the Collection must run the equations
// in dependency order themselves.
Definitions preset() {
    Definitions result;
    auto& p = result.params;
    // PW mode: the PRF feeds eight equations, up to three deep.
    p["pwPrf"] = "4kHz";
    p["pwLrf"] = "1kHz";
    p["pwMode"] = "mono";
    p["pwSweepFast"] = "false";
    p["pwBlankTime"] = "10ms";
    p["pw steer"] = "0 degrees";
    p["pwWfFreq"] = "{pwPrf} * 0.075";
    p["pwDma"] = "8 * round({pwPrf} / {pwLrf})";
    p["pwRatio"] = "{pwPrf} / {pwLrf}";
    // The two benchmark PRFs take different branches: 4 kHz * 0.075 is 300 Hz, so the 320Hz floor
    // applies, while 4.5 kHz gives 337.5 Hz, which passes through.
    p["pwFilter"] = "{pwWfFreq} > 320Hz ? {pwWfFreq} : 320Hz";
    p["pwScale"] = "{pwMode} == mono ? {pwFilter} * 2 : {pwFilter}";
    p["pwGateSamples"] = "round({pwRatio} * 16)";
    p["pwWallFilter"] = "{pwPrf} * 0.02 + 10Hz";
    // This also switches between the two PRFs: 4 kHz gives a wall filter of 90 Hz and so 8kHz,
    // while 4.5 kHz gives 100 Hz, which is not below the limit, and so 16kHz.
    p["pwAudioRate"] = "{pwWallFilter} < 100Hz ? 8kHz : 16kHz";
    p["pwBlank"] = "{pwSweepFast} ? {pwBlankTime} : {pwBlankTime} * 2";
    // B mode: sixteen equations that the PRF does not reach.
    p["b depth"] = "12cm";
    p["b gain"] = "3dB";
    p["b fast period"] = "40ms";
    p["b slow period"] = "66ms";
    for (int i = 0; i < 16; ++i) {
        const std::string n = std::to_string(i);
        // Odd numbers get the conditional, which picks 40ms because 12cm is below 16cm. Even ones
        // get a sum: number 2 is 3dB + 2dB, or 5dB.
        p["b derived " + n] = i % 2 ? "({b depth} < 16cm) ? {b fast period} : {b slow period}"
                                    : "{b gain} + " + n + "dB";
    }
    // Plain values: lengths, flags, words and file names.
    const char* const kinds[] = {" mm", "", " dB", " MHz"};
    for (int i = 0; i < 77; ++i) {
        const std::string n = std::to_string(i);
        // The test for five comes first, so 35 becomes "true" although it is also a multiple of
        // seven; 7 becomes "power/7.png" and 2 becomes "2 dB".
        const std::string text = i % 5 == 0   ? "true"
                                 : i % 7 == 0 ? "power/" + n + ".png"
                                              : n + kinds[i % 4];
        p["color setting " + n] = text;
    }
    result.definitions = {{"pwPrf", "PW PRF", U::kHz, 2.5, 5.0, {}},
                          {"pw steer", "PW steering angle", U::degrees, -15.0, 15.0, 5.0}};
    return result;
}

/// What the PRF's equations compute, written out.
struct PwValues {
    Quantity wfFreq;
    Quantity dma;
    Quantity ratio;
    Quantity filter;
    Quantity scale;
    Quantity gateSamples;
    Quantity wallFilter;
    Quantity audioRate;
};

// Works in Hz where values are compared or added, and shares one ratio between three results.
// noinline keeps the call from being folded into the timed loop.
[[gnu::noinline]] void handWritten(const Quantity& prf, const Quantity& lrf,
                                   const std::string& mode, PwValues& out) {
    const double prfHz = prf.valueIn(U::Hz);
    const double ratio = prfHz / lrf.valueIn(U::Hz);
    out.wfFreq = Quantity(prf.value * 0.075, prf.unit);
    // std::round takes halves away from zero: a ratio of 4 gives 32, and 4.5 rounds to 5 and gives
    // 40.
    out.dma = Quantity(8 * std::round(ratio));
    out.ratio = Quantity(ratio);
    // The result may be in kHz or in Hz, depending on the branch, so code that uses it has to
    // carry the unit along, as the doubling on the next line does.
    out.filter = out.wfFreq.valueIn(U::Hz) > 320 ? out.wfFreq : Quantity(320, U::Hz);
    out.scale = mode == "mono" ? Quantity(out.filter.value * 2, out.filter.unit) : out.filter;
    out.gateSamples = Quantity(std::round(ratio * 16));
    // The sum is in Hz and is stored in kHz: a 4 kHz PRF gives 80 + 10 = 90 Hz, kept as 0.09 kHz.
    out.wallFilter = Quantity((prfHz * 0.02 + 10) / 1000, U::kHz);
    out.audioRate =
        out.wallFilter.valueIn(U::Hz) < 100 ? Quantity(8, U::kHz) : Quantity(16, U::kHz);
}

void countAllocations(benchmark::State& state, long before) {
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(qov::testsupport::allocationCount() - before) /
                           static_cast<double>(state.iterations()));
}

void handWrittenChange(benchmark::State& state) {
    const Quantity low(4, U::kHz);
    const Quantity high(4.5, U::kHz);
    const Quantity lrf(1, U::kHz);
    const std::string mode = "mono";
    PwValues values;
    bool flip = false;
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        handWritten(flip ? high : low, lrf, mode, values);
        benchmark::DoNotOptimize(values);
        flip = !flip;
    }
    countAllocations(state, before);
}

void parameterChange(benchmark::State& state) {
    // The callback drops its reports and the loop runs no evaluation pass, so what is timed is the
    // work done inside setValue.
    Collection collection([](std::weak_ptr<qov::parameter::Assignments>) {});
    collection.load(preset(), {}, true);
    qov::Parameter& prf = *collection.find("pwPrf");
    const Quantity low(4, U::kHz);
    const Quantity high(4.5, U::kHz);
    // Visits both values before counting starts, so one-off work on a first change stays out of
    // the figure, and leaves the PRF at 4 kHz.
    prf.setValue(high);
    prf.setValue(low);
    bool flip = false;
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        prf.setValue(flip ? high : low);
        flip = !flip;
    }
    countAllocations(state, before);
    benchmark::DoNotOptimize(collection.find("pwAudioRate")->asQuantity());
}

/// The same eight equations evaluated in order into a map of inputs, without parameters:
/// what the equations cost alone.
void equationsOnly(benchmark::State& state) {
    const Definitions definitions = preset();
    // An equation must come after those it reads: pwWfFreq, pwFilter, pwScale in that order,
    // pwRatio before pwGateSamples, pwWallFilter before pwAudioRate. Otherwise it would use the
    // value from the previous round.
    const char* const order[] = {"pwWfFreq", "pwDma",         "pwRatio",      "pwFilter",
                                 "pwScale",  "pwGateSamples", "pwWallFilter", "pwAudioRate"};
    std::vector<std::pair<qov::Equation, qov::Equation::Value*>> chain;
    qov::Equation::Inputs inputs = {{"pwPrf", Quantity(4, U::kHz)},
                                    {"pwLrf", Quantity(1, U::kHz)},
                                    {"pwMode", std::string("mono")}};
    for (const char* name : order) {
        // Keeps a pointer to the result's slot in inputs, where later equations find it by name.
        // These pointers must stay valid while further names are inserted.
        chain.emplace_back(qov::Equation(definitions.params.at(name)), &inputs[name]);
    }
    // Fills the result slots once before timing, so the loop overwrites existing values rather
    // than empty ones.
    for (auto& [equation, target] : chain) {
        *target = equation.evaluate(inputs);
    }
    qov::Equation::Value& prf = inputs.at("pwPrf");
    const Quantity low(4, U::kHz);
    const Quantity high(4.5, U::kHz);
    bool flip = false;
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        prf = flip ? high : low;
        for (auto& [equation, target] : chain) {
            *target = equation.evaluate(inputs);
        }
        flip = !flip;
    }
    countAllocations(state, before);
}

/// The same, with each equation's inputs handed over by position, as a parameter's binding
/// does: the evaluator's own cost without looking names up.
void equationsByPosition(benchmark::State& state) {
    const Definitions definitions = preset();
    const char* const order[] = {"pwWfFreq", "pwDma",         "pwRatio",      "pwFilter",
                                 "pwScale",  "pwGateSamples", "pwWallFilter", "pwAudioRate"};
    qov::Equation::Inputs inputs = {{"pwPrf", Quantity(4, U::kHz)},
                                    {"pwLrf", Quantity(1, U::kHz)},
                                    {"pwMode", std::string("mono")}};
    // The pointers lead into inputs, which therefore has to outlive the steps. One step's target
    // is also among a later step's values, so results pass on without copying.
    struct Step {
        qov::Equation equation;
        std::vector<const qov::Equation::Value*> values;
        qov::Equation::Value* target;
    };
    std::vector<Step> chain;
    for (const char* name : order) {
        qov::Equation equation(definitions.params.at(name));
        std::vector<const qov::Equation::Value*> values;
        // The order of inputs() sets the position of each value, so the pointers must be collected
        // in that order. It is read before the equation is moved into the chain.
        for (const std::string& input : equation.inputs()) {
            values.push_back(&inputs[input]);
        }
        qov::Equation::Value* target = &inputs[name];
        chain.push_back({std::move(equation), std::move(values), target});
    }
    for (auto& step : chain) {
        *step.target = step.equation.evaluateByPosition(step.values.data());
    }
    qov::Equation::Value& prf = inputs.at("pwPrf");
    const Quantity low(4, U::kHz);
    const Quantity high(4.5, U::kHz);
    bool flip = false;
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        prf = flip ? high : low;
        for (auto& step : chain) {
            *step.target = step.equation.evaluateByPosition(step.values.data());
        }
        flip = !flip;
    }
    countAllocations(state, before);
}

void loadPreset(benchmark::State& state) {
    const Definitions definitions = preset();
    for (auto _ : state) {
        // A fresh collection per iteration means that building and destroying it are timed along
        // with the load; the definitions are built once, outside the loop.
        Collection collection([](std::weak_ptr<qov::parameter::Assignments>) {});
        collection.load(definitions, {}, true);
        benchmark::DoNotOptimize(collection.find("pwScale"));
    }
}

BENCHMARK(handWrittenChange);
BENCHMARK(equationsOnly);
BENCHMARK(equationsByPosition);
BENCHMARK(parameterChange);
BENCHMARK(loadPreset)->Unit(benchmark::kMicrosecond);

} // namespace
