// The main context at work: the built-in context transforms and a view-port transform over a
// preset of about 300 parameters. Each iteration changes "b/color width" (or "rfdecim") and
// runs evaluation passes, one per reported assignments object, until nothing changes, as the
// provider's update task does. The baseline recomputes the same outputs by hand from a
// std::map<std::string, Quantity>.

#include "core/display/Rect.h"
#include "core/display/ViewDepth.h"
#include "core/display/ViewPort.h"
#include "core/display/Zoom.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/ContextTransforms.h"
#include "core/parameter/Transform.h"
#include "core/parameter/TransformFactory.h"
#include "core/parameter/ViewTransform.h"
#include "core/probe/Probe.h"
#include "core/sequence/Timing.h"
#include "core/testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qov::Quantity;
using namespace qov::parameter;
using U = qov::UnitType;

// A MainContext loads the preset texts into a Collection, attaches the transforms through two
// Assignments objects and queues whatever they report; runUntilQuiet drains that queue pass by
// pass. contextChange sets one parameter and drains, while handWrittenChange writes the same value
// into a map and lets handWritten recompute the outputs in dependency order. Both start from
// contextPreset and toggle between two given values, so their times and allocation counts can be
// compared. After a setValue the queue has to be drained before outputs are read, or they may
// still be the old ones.
const char* const modes[] = {"color ", "m ", "pw ", "vibro ", "strain "};

Definitions contextPreset() {
    Definitions result;
    auto& p = result.params;
    p["b/color x"] = "0";
    p["b/color y"] = "0";
    p["b/color width"] = "640";
    p["b/color height"] = "480";
    p["zoom"] = "100 %";
    p["displacement x"] = "0 µm";
    p["displacement y"] = "0 µm";
    p["view depth"] = "15 cm";
    for (const std::string mode : modes) {
        p[mode + "line density"] = "128";
        // M mode refers to the B sampling rate instead of holding a number, so a new B rate moves
        // the M depths while the other modes stay at 20 MHz.
        p[mode + "sampling rate"] = mode == "m " ? "{b sampling rate}" : "20 MHz";
        p[mode + "first angle"] = "-45 degrees";
        p[mode + "last angle"] = "45 degrees";
        p[mode + "first element"] = "0";
        p[mode + "last element"] = "127";
        p[mode + "vsound"] = "1540 m/s";
        p[mode + "start line"] = "10";
        p[mode + "end line"] = "100";
        p[mode + "start sample"] = "0";
        p[mode + "end sample"] = "500";
    }
    p["b sampling rate"] = "3.75 MHz";
    p["rfdecim"] = "16";
    p["envdecim"] = "16";
    p["startdepth"] = "0 cm";
    p["enddepth"] = "15 cm";
    p["vsound"] = "1540 m/s";
    p["probe::geometry::type"] = "linear";
    p["probe::geometry::elements"] = "128";
    p["probe::geometry::pitch"] = "300 µm";
    p["probe::geometry::radius"] = "0 mm";
    p["probe::geometry::lensthickness"] = "1 mm";
    p["probe::capabilities::default line density"] = "128";
    p["probe::capabilities::tx-channels"] = "64";
    p["probe::capabilities::rx-channels"] = "64";
    p["probe::capabilities::nbeamformers"] = "4";
    p["probe::capabilities::tx-clock-freq"] = "120 MHz";
    p["probe::capabilities::rx-clock-freq"] = "60 MHz";
    p["probe::capabilities::hardware"] = "v2";
    p["probe::stackinfo::elevationHeight"] = "4 mm";
    p["probe::stackinfo::elevationFocus"] = "20 mm";
    p["probe::stackinfo::center-freq"] = "5 MHz";
    p["probe::stackinfo::low-range-freq"] = "3 MHz";
    p["probe::stackinfo::upper-range-freq"] = "7 MHz";
    p["probe::stackinfo::phased array"] = "false";
    p["probe::defaults::depth"] = "6 cm";
    // Settings no transform reads.
    const char* const kinds[] = {" mm", "", " dB", " MHz"};
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        // Multiples of five become flags and the rest cycle through the units: 1 gives "1", 2
        // gives "2 dB", 3 gives "3 MHz", 4 gives "4 mm" and 5 gives "true".
        p["setting " + n] = i % 5 == 0 ? "true" : n + kinds[i % 4];
    }
    return result;
}

/// A stand-in for the display's view port: the view depth scaled by the zoom, shifted by
/// the displacement.
qov::ViewPort viewPortOf(const qov::Zoom& zoom, const qov::Rect&, const qov::ViewDepth& depth) {
    // Depth goes from cm to µm and zoom is a percentage: 15 cm spans 150000 µm at 100 % and 75000
    // µm at 200 %. The zoom is a divisor, so it must not be zero.
    const double span = depth.viewDepth * 10000.0 * 100.0 / zoom.zoom;
    return {zoom.displacementY, zoom.displacementY + span, zoom.displacementX};
}

/// A collection whose reports are batched per assignments object and run until quiet.
struct MainContext {
    // The parameters are loaded before the transforms are attached to them, and the final drain
    // settles the reports made during set-up, so a benchmark starts from finished outputs.
    MainContext() {
        collection.load(contextPreset(), {}, true);
        for (const TransformInfo& info : contexts.front().transforms) {
            transforms.push_back(makeTransform(info.transform, info.prefixes));
        }
        // The four prefixes go with the result and the three arguments in turn, so the Rect is
        // read from "b/color x" and its siblings.
        own.push_back(detail::makeTransformImpl(&viewPortOf, {"", "", "b/color ", ""}));
        // The queue holds weak pointers, so these members keep the Assignments alive; an expired
        // one would be skipped by the pass.
        ownAssignments = Assignments::create(collection, own, {});
        contextAssignments = Assignments::create(collection, transforms, {});
        runUntilQuiet();
    }

    // Evaluating can report further Assignments, which wait in pending for the next pass. The loop
    // ends when a pass reports nothing, so transforms that kept changing each other's inputs would
    // never let it return.
    void runUntilQuiet() {
        while (!pending.empty()) {
            // A report during evaluate appends to pending and may reallocate it, so the pass
            // iterates a separate list. batch is empty here, which means the swap also empties
            // pending.
            batch.swap(pending);
            for (const auto& each : batch) {
                if (const auto assignments = each.lock()) {
                    assignments->evaluate();
                }
            }
            batch.clear();
        }
    }

    // Declared before collection because the collection's callback writes here: members are built
    // in order and destroyed in reverse, so the queue outlives the collection.
    std::vector<std::weak_ptr<Assignments>> pending;
    std::vector<std::weak_ptr<Assignments>> batch;
    // The callback captures this, so a MainContext has to stay where it was built; a copy's
    // callback would still fill the first object's queue.
    Collection collection{[this](std::weak_ptr<Assignments> reported) {
        // When neither pointer orders before the other, both share one control block. This
        // compares identity without locking and works for expired pointers too.
        const auto same = [&](const std::weak_ptr<Assignments>& each) {
            return !each.owner_before(reported) && !reported.owner_before(each);
        };
        // An object already waiting is not queued twice, so several changed inputs cost it one
        // evaluation per pass. One already taken into batch can still be queued for the next pass.
        if (std::none_of(pending.begin(), pending.end(), same)) {
            pending.push_back(std::move(reported));
        }
    }};
    std::vector<ContextInfo> contexts = defaultContexts();
    std::vector<std::shared_ptr<Notifier>> transforms;
    std::vector<std::shared_ptr<Notifier>> own;
    std::shared_ptr<Assignments> ownAssignments;
    std::shared_ptr<Assignments> contextAssignments;
};

using QuantityMap = std::map<std::string, Quantity>;

// Texts that do not parse as a quantity are left out, so reading such a name with at would throw.
// The M sampling rate is a reference in the preset, hence the copy by hand at the end.
QuantityMap handMap() {
    QuantityMap m;
    const Definitions definitions = contextPreset();
    for (const auto& [name, text] : definitions.params) {
        if (const auto q = Quantity::parse(text)) {
            m[name] = *q;
        }
    }
    m["m sampling rate"] = m.at("b sampling rate");
    return m;
}

/// Every output of the passes, computed straight from the map.
[[gnu::noinline]] void handWritten(QuantityMap& m) {
    const double depth = m.at("view depth").valueIn(U::cm);
    const double zoom = m.at("zoom").valueIn(U::percent);
    const double dy = m.at("displacement y").valueIn(U::um);
    const double dx = m.at("displacement x").valueIn(U::um);
    const qov::ViewPort view{dy, dy + depth * 10000.0 * 100.0 / zoom, dx};
    m["top"] = Quantity(view.top, U::um);
    m["bottom"] = Quantity(view.bottom, U::um);
    m["horizontal offset"] = Quantity(view.horizontalOffset, U::um);

    const qov::Rect rect{static_cast<std::int32_t>(m.at("b/color x").value),
                         static_cast<std::int32_t>(m.at("b/color y").value),
                         static_cast<std::uint32_t>(m.at("b/color width").value),
                         static_cast<std::uint32_t>(m.at("b/color height").value)};
    const qov::ScanConvert scan = scanConvertFromViewPort(rect, view);
    m["pixel size"] = Quantity(scan.pixelSize, U::um);
    m["origin x"] = Quantity(scan.originX, U::um);
    m["origin y"] = Quantity(scan.originY, U::um);

    // The type is set directly because the map holds quantities, not words such as "linear". Probe
    // fields not set here keep their defaults.
    qov::Probe probe;
    probe.geometry.type = qov::probe::Type::linear;
    probe.geometry.lensthickness = m.at("probe::geometry::lensthickness").valueIn(U::mm);
    probe.capabilities.rxClockFreq = m.at("probe::capabilities::rx-clock-freq").valueIn(U::MHz);
    const auto rfdecim = static_cast<std::uint32_t>(m.at("rfdecim").value);
    const auto window = qov::sequence::receiveWindow(
        probe, rfdecim, m.at("startdepth").valueIn(U::cm), m.at("enddepth").valueIn(U::cm),
        m.at("vsound").valueIn(U::mPerS));
    const auto sampling = qov::sequence::receiveSampling(
        probe.capabilities, rfdecim, static_cast<std::uint32_t>(m.at("envdecim").value),
        static_cast<std::uint32_t>(window.count), window.start);
    // Both rates must be written before the loop over the modes, which reads "m sampling rate".
    // The second write does by hand what the preset's reference does in the collection.
    m["b sampling rate"] = Quantity(sampling.rate, U::MHz);
    m["m sampling rate"] = Quantity(sampling.rate, U::MHz);

    for (const std::string mode : modes) {
        qov::prescan::Metrics metrics;
        metrics.lineDensity = static_cast<std::uint32_t>(m.at(mode + "line density").value);
        metrics.samplingRate = m.at(mode + "sampling rate").valueIn(U::MHz);
        metrics.firstAngle = m.at(mode + "first angle").valueIn(U::degrees);
        metrics.lastAngle = m.at(mode + "last angle").valueIn(U::degrees);
        metrics.firstElement = m.at(mode + "first element").value;
        metrics.lastElement = m.at(mode + "last element").value;
        metrics.vsound = m.at(mode + "vsound").valueIn(U::mPerS);
        const qov::prescan::ROI roi{static_cast<std::uint32_t>(m.at(mode + "start line").value),
                                    static_cast<std::uint32_t>(m.at(mode + "end line").value),
                                    static_cast<std::uint32_t>(m.at(mode + "start sample").value),
                                    static_cast<std::uint32_t>(m.at(mode + "end sample").value)};
        const qov::sequence::ROI out = sequenceRoiFromPrescan(roi, metrics);
        m[mode + "start depth"] = Quantity(out.startDepth, U::cm);
        m[mode + "end depth"] = Quantity(out.endDepth, U::cm);
        m[mode + "start element"] = Quantity(out.startElement);
        m[mode + "end element"] = Quantity(out.endElement);
        m[mode + "start angle"] = Quantity(out.startAngle, U::degrees);
        m[mode + "end angle"] = Quantity(out.endAngle, U::degrees);
    }
}

void countContextAllocations(benchmark::State& state, long before) {
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(qov::testsupport::allocationCount() - before) /
                           static_cast<double>(state.iterations()));
}

/// Alternates the parameter between two values.
void contextChange(benchmark::State& state, const char* name, const Quantity& a, const Quantity& b,
                   const char* output) {
    // Both names must exist once the context has settled, as the results of find are dereferenced
    // at once. Looking them up here keeps that cost out of the timed loop.
    MainContext context;
    qov::Parameter& changed = *context.collection.find(name);
    const qov::Parameter& watched = *context.collection.find(output);
    // Settles at a, then at b, and compares the watched output, so a broken link stops the
    // benchmark instead of timing changes that go nowhere.
    changed.setValue(a);
    context.runUntilQuiet();
    const Quantity first = watched.asQuantity();
    changed.setValue(b);
    context.runUntilQuiet();
    if (watched.asQuantity() == first) {
        state.SkipWithError("the change did not reach the outputs");
        return;
    }
    bool flip = false;
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        changed.setValue(flip ? a : b);
        context.runUntilQuiet();
        flip = !flip;
    }
    countContextAllocations(state, before);
    benchmark::DoNotOptimize(context.collection.find("m start depth")->asQuantity());
}

void handWrittenChange(benchmark::State& state, const char* name, const Quantity& a,
                       const Quantity& b) {
    QuantityMap m = handMap();
    bool flip = false;
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        // Building the key and finding it are part of the timed work here, unlike in
        // contextChange. handWritten then recomputes everything, whichever input was set.
        m[name] = flip ? a : b;
        handWritten(m);
        flip = !flip;
    }
    countContextAllocations(state, before);
    benchmark::DoNotOptimize(m.at("m start depth"));
}

BENCHMARK_CAPTURE(handWrittenChange, width, "b/color width", Quantity(640), Quantity(600));
BENCHMARK_CAPTURE(contextChange, width, "b/color width", Quantity(640), Quantity(600), "origin x");
BENCHMARK_CAPTURE(handWrittenChange, rfdecim, "rfdecim", Quantity(16), Quantity(12));
// Watches an M-mode depth because rfdecim acts on the receive sampling rate, which M mode follows.
BENCHMARK_CAPTURE(contextChange, rfdecim, "rfdecim", Quantity(16), Quantity(12), "m end depth");

} // namespace
