// One evaluation of the context switch on an entry of the full script and two sequences
// of 2048 events, with unchanged inputs (so the outputs compare and pass nothing on),
// beside what it cannot avoid: producing the script and the sequences and compressing the
// sequences' events. The evaluation should stay within 1.5 times the baseline.

#include "core/parameter/Collection.h"
#include "core/parameter/ValueText.h"
#include "core/sequence/Compression.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/sequence/tests/ScriptFixture.h"
#include "core/thread/FunctionQueue.h"
#include "gui/application/Control.h"
#include "gui/scanning/ContextSwitch.h"

#include <QObject>

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <memory>
#include <string>

namespace qov {
namespace {

// Times repeated evaluations of one ContextSwitch against running its producers directly. Setup
// parses this text and the script once, shares the resulting producers between the context and the
// baseline, and evaluates once before any timing starts. The text holds two sequences whose events
// vary by index: event 25 has el 25.25 and angle -5. Their end is the expression {depth}, so
// producing them needs a depth among the inputs.
std::string sequencesText() {
    std::string text = "tx:\n  b: {shape: \"+-\", focus: 30 mm, freq: 5 MHz, f-number: 2}\n"
                       "rx:\n  r: {shallowfreq: 6 MHz, deepfreq: 3 MHz, fnumber: 1.5, ftype: "
                       "dynamic}\nseq:\n";
    for (const char* name : {"bmode", "cfm"}) {
        text += std::string("  ") + name +
                ":\n    start: 0.5 cm\n    end: \"{depth}\"\n    decim: 2\n    output: IQ\n"
                "    events:\n";
        for (int i = 0; i < 2048; ++i) {
            text += "      - {el: " + std::to_string(i % 256) +
                    ".25, angle: " + std::to_string(i % 20 - 10) +
                    " °, tx: b, rx: [{el-offset: 0.5, rx: r}], tgc: t, lineDuration: 80 µs}\n";
        }
    }
    return text;
}

struct Setup {
    Setup() {
        const meta::Inputs inputs = sequence::test::fullScriptInputs();
        auto definitions = std::make_shared<parameter::Definitions>();
        // The context gets its inputs as text definitions, the baseline as typed values. Both
        // start from the same fixture inputs.
        for (const auto& [name, value] : inputs) {
            definitions->params[name] = parameter::valueText(value);
        }
        // Set after the loop so that it replaces any depth copied from the fixture. It must agree
        // with the 8 cm put into `values` below, or the two benchmarks would produce different
        // sequences.
        definitions->params["depth"] = "8 cm";
        definitions->params["autoGainEnabled"] = "false";
        values = inputs;
        values["depth"] = Quantity(8, UnitType::cm);

        script = std::make_shared<const sequence::ScriptProducer>(
            sequence::parseScript(sequence::test::fullScriptText()));
        sequences = std::make_shared<const meta::Producer<sequence::Sequences>>(
            sequence::parseSequences(YAML::Load(sequencesText())));

        auto control = std::make_shared<application::Control>();
        control->id = "target depth";
        control->assign = "enddepth";
        control->units = UnitType::cm;
        control->to = 50;
        control->start = 5;
        // Gives the control its one script entry before scripts[0] is written.
        control->scripts.resize(1);
        control->scripts[0].to = 50;

        // The callback ignores the assignments it is handed, so nothing outside the collection
        // reacts to them.
        collection =
            std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
        context = std::make_unique<ContextSwitch>(false, FunctionQueue::create(&target));
        context->newParameters(CollectionWrapper{collection});
        context->loaded(control, nullptr, QString());
        context->newSequences(0, script, sequences, std::make_shared<const Probe>(), definitions);
        // This untimed evaluation takes in the new inputs, so the timed ones meet a context that
        // has already evaluated them.
        context->evaluate();
    }

    // Declared first and so destroyed last: the function queue given to the context is created on
    // this object.
    QObject target;
    meta::Inputs values;
    std::shared_ptr<const sequence::ScriptProducer> script;
    std::shared_ptr<const meta::Producer<sequence::Sequences>> sequences;
    std::shared_ptr<parameter::Collection> collection;
    std::unique_ptr<ContextSwitch> context;
};

// Both benchmarks share this instance. Whichever runs first builds it, before its timed loop.
Setup& setup() {
    static Setup instance;
    return instance;
}

void produceAlone(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto script = s.script->produce(s.values);
        auto sequences = s.sequences->produce(s.values);
        // Compression changes the sequences in place, so they are produced anew in each iteration;
        // a second pass over the same object would meet events already compressed.
        sequence::compressRepeatingEvents(sequences);
        benchmark::DoNotOptimize(script);
        benchmark::DoNotOptimize(sequences);
    }
}
BENCHMARK(produceAlone)->Unit(benchmark::kMicrosecond);

void evaluateEntry(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        s.context->evaluate();
    }
}
BENCHMARK(evaluateEntry)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qov
