/*
 * Keeps nine scanner memory images in step with the script, sequences, probe, user controls and
 * parameters, rebuilding just those whose inputs changed. A build walks a fixed list of steps;
 * each compares the previous state with the next one, then either rebuilds a copy of its table or
 * carries its earlier output forward for the steps behind it. Copies, state and the list of
 * rebuilt kinds replace the current ones only after the last step, so a failed build changes
 * nothing. The accessors read the outcome of the last successful build.
 */
#include "core/table/Tables.h"

#include "core/enums/Names.h"
#include "core/meta/Errors.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/table/Apodization.h"
#include "core/table/BuildOrder.h"
#include "core/table/BuildState.h"
#include "core/table/Dtgc.h"
#include "core/table/Element.h"
#include "core/table/Jpeg.h"
#include "core/table/Processor.h"
#include "core/table/Sasb.h"
#include "core/table/Sequence.h"
#include "core/table/Tgc.h"
#include "core/table/WallFilter.h"

#include <array>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace qov::table {

namespace {

using sequence::Script;

/// The tables rebuilt by one build: copies of the current ones, taken when a step must
/// rebuild, so that a failed build leaves the current tables untouched.
struct Staged {
    // An optional that stays empty means that the step kept its table, and commit then leaves the
    // current one alone.
    std::optional<Apodization> apodization;
    std::optional<Element> element;
    std::optional<Processor> processor;
    std::optional<Sequence> sequence;
    std::optional<TGC> tgc;
    std::optional<DTGC> dtgc;
    std::optional<Sasb> sasb;
    std::optional<WallFilter> wallFilter;
    std::optional<Jpeg> jpeg;
};

// The first call copies the current table; a later call in the same build returns that same copy
// with the work already done on it.
template <class T>
T& stage(std::optional<T>& copy, const T& current) {
    if (!copy) {
        copy.emplace(current);
    }
    return *copy;
}

// Moves the staged table into the existing member instead of replacing the object, so references
// handed out by the accessors stay valid.
template <class T>
void commit(std::optional<T>& copy, T& current) {
    if (copy) {
        current = std::move(*copy);
    }
}

/// Inputs compare by value; the same shared object is equal without a look inside.
template <class T, class Part>
bool differs(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b, Part part) {
    // Two distinct objects are both dereferenced, so neither may be null; build checks this before
    // a state is made. The part narrows the comparison to what a step reads, so that other edits
    // do not cause a rebuild.
    return a != b && !(part(*a) == part(*b));
}

// The spelled-out return type hands the whole object on by reference; a deduced one would copy
// both inputs for each comparison.
template <class T>
bool differs(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return differs(a, b, [](const T& value) -> const T& { return value; });
}

/// Any of the script's sections `members` differs.
template <auto... members>
bool sectionsDiffer(const BuildState& a, const BuildState& b) {
    // The fold stops at the first section that differs, and a script shared by both states is
    // settled by the pointer test alone.
    return a.script != b.script && (!((*a.script).*members == (*b.script).*members) || ...);
}

bool vsoundDiffers(const BuildState& a, const BuildState& b) {
    return differs(a.script, b.script, [](const Script& s) { return s.setup.vsound; });
}

bool probeDiffers(const BuildState& a, const BuildState& b) {
    return differs(a.probe, b.probe);
}

} // namespace

// The tables and the state belong together: the state holds the inputs and outputs that the
// current tables were built from. Replacing one without the other would make the next comparison
// keep a stale table.
struct Tables::Impl {
    Apodization apodization;
    Element element;
    Processor processor;
    Sequence sequence;
    TGC tgc;
    DTGC dtgc;
    Sasb sasb;
    WallFilter wallFilter;
    Jpeg jpeg;
    // Null until the first build succeeds, which is what makes that build run every step.
    std::unique_ptr<BuildState> state;
    std::vector<TableType> rebuilt;

    /// One kind's step: what it waits for, whether it must run and how it runs.
    struct Step {
        TableType kind;
        // Serves as a check on the order of the list; it does not sort the steps.
        std::vector<TableType> dependsOn;
        // Has to cover whatever run reads, or a change would leave the old table in place. It may
        // look at outputs in next, but only those of earlier steps.
        bool (*changed)(const BuildState& previous, const BuildState& next);
        // Gets the current tables as const and writes to staged and next alone, which keeps a
        // failure free of side effects.
        void (*run)(const Impl& current, Staged& staged, BuildState& next);
    };

    static const std::array<Step, 9>& steps();
};

const std::array<Tables::Impl::Step, 9>& Tables::Impl::steps() {
    // The order here is the order of execution, so a step must follow the ones whose outputs it
    // reads: sequence after the three curve tables, proc after sequence, sasb and jpeg after proc.
    static const std::array<Step, 9> list{{
        {TableType::apod,
         {},
         &sectionsDiffer<&Script::apod>,
         [](const Impl& current, Staged& staged, BuildState& next) {
             next.apodizationCurves =
                 stage(staged.apodization, current.apodization).build(next.script->apod);
         }},
        {TableType::element,
         {},
         &probeDiffers,
         [](const Impl& current, Staged& staged, BuildState& next) {
             stage(staged.element, current.element).build(*next.probe);
         }},
        {TableType::tgc,
         {},
         [](const BuildState& a, const BuildState& b) {
             return probeDiffers(a, b) ||
                    sectionsDiffer<&Script::tgc, &Script::autoGainSel>(a, b) || vsoundDiffers(a, b);
         },
         [](const Impl& current, Staged& staged, BuildState& next) {
             const Script& script = *next.script;
             next.tgcCurves =
                 stage(staged.tgc, current.tgc)
                     .build(script.setup.vsound, *next.probe, script.tgc, script.autoGainSel);
         }},
        {TableType::dtgc,
         {},
         [](const BuildState& a, const BuildState& b) {
             // Unlike the proc step, this one compares the controls as a whole, because its build
             // receives them whole.
             return probeDiffers(a, b) ||
                    sectionsDiffer<&Script::dtgc, &Script::sliderTgcSel>(a, b) ||
                    differs(a.controls, b.controls) || vsoundDiffers(a, b);
         },
         [](const Impl& current, Staged& staged, BuildState& next) {
             const Script& script = *next.script;
             next.dtgcCurves = stage(staged.dtgc, current.dtgc)
                                   .build(script.setup.vsound, *next.probe, script.dtgc,
                                          script.sliderTgcSel, *next.controls);
         }},
        {TableType::sequence,
         {TableType::apod, TableType::tgc, TableType::dtgc},
         [](const BuildState& a, const BuildState& b) {
             using sequence::Sequences;
             // std::tie compares references to the three maps without copying them; other parts of
             // the sequences do not count here.
             return sectionsDiffer<&Script::imaging>(a, b) ||
                    differs(a.sequences, b.sequences,
                            [](const Sequences& s) { return std::tie(s.seq, s.tx, s.rx); }) ||
                    sectionsDiffer<&Script::lgc, &Script::tgcmax>(a, b) ||
                    a.apodizationCurves != b.apodizationCurves || a.tgcCurves != b.tgcCurves ||
                    a.dtgcCurves != b.dtgcCurves || probeDiffers(a, b) || vsoundDiffers(a, b);
         },
         [](const Impl& current, Staged& staged, BuildState& next) {
             const Script& script = *next.script;
             const sequence::Sequences& sequences = *next.sequences;
             next.sequenceOutputs =
                 stage(staged.sequence, current.sequence)
                     .build(script.imaging, sequences.seq, sequences.tx, sequences.rx, script.lgc,
                            script.tgcmax, next.apodizationCurves, script.setup.vsound,
                            next.tgcCurves, next.dtgcCurves, *next.probe);
         }},
        {TableType::proc,
         {TableType::sequence},
         [](const BuildState& a, const BuildState& b) {
             // The build below receives the whole script, but only the sections listed here
             // trigger it. A section that the processor starts to read has to be added, or editing
             // it would have no effect on the table.
             return sectionsDiffer<&Script::lineformation, &Script::envlog, &Script::enhance,
                                   &Script::edge, &Script::gamma, &Script::scurve, &Script::scale,
                                   &Script::persist, &Script::compress, &Script::autogain,
                                   &Script::autocontact, &Script::automotion, &Script::autohr,
                                   &Script::flash, &Script::cfilf, &Script::cfiwfac,
                                   &Script::cfiproc, &Script::pwwf, &Script::pwfft,
                                   &Script::cfienhance, &Script::needle, &Script::vibro,
                                   &Script::strain, &Script::spatialfilter, &Script::rawdata,
                                   &Script::imagebuffer, &Script::inject, &Script::match,
                                   &Script::elements, &Script::noise, &Script::plugin,
                                   &Script::stream, &Script::imageprocessing, &Script::imaging>(
                        a, b) ||
                    probeDiffers(a, b) ||
                    differs(a.controls, b.controls,
                            [](const UserControlsCalc& c) { return c.autoGainEnabled; }) ||
                    differs(a.parameters, b.parameters) || a.sequenceOutputs != b.sequenceOutputs;
         },
         [](const Impl& current, Staged& staged, BuildState& next) {
             // Only the auto gain flag is taken from the controls, matching the comparison above,
             // so moving a gain slider does not by itself rebuild this table.
             next.processOutput =
                 stage(staged.processor, current.processor)
                     .build(*next.script, *next.probe, next.controls->autoGainEnabled,
                            *next.parameters, next.sequenceOutputs);
         }},
        {TableType::sasb,
         {TableType::proc},
         [](const BuildState& a, const BuildState& b) {
             // Compares just the two parts of the processor output that the build takes, so a
             // rebuilt processor table does not force this one to follow.
             return a.processOutput.sasbImage != b.processOutput.sasbImage ||
                    a.processOutput.sasbSequence != b.processOutput.sasbSequence ||
                    sectionsDiffer<&Script::sasb>(a, b) || probeDiffers(a, b);
         },
         [](const Impl& current, Staged& staged, BuildState& next) {
             stage(staged.sasb, current.sasb)
                 .build(next.processOutput.sasbImage, next.processOutput.sasbSequence,
                        next.script->sasb, *next.probe);
         }},
        {TableType::wf,
         {},
         &sectionsDiffer<&Script::cfiwfac>,
         [](const Impl& current, Staged& staged, BuildState& next) {
             next.wallFilters =
                 stage(staged.wallFilter, current.wallFilter).build(next.script->cfiwfac);
         }},
        {TableType::jpeg,
         {TableType::proc},
         [](const BuildState& a, const BuildState& b) {
             return a.processOutput.jpegSettings != b.processOutput.jpegSettings;
         },
         [](const Impl& current, Staged& staged, BuildState& next) {
             stage(staged.jpeg, current.jpeg).build(next.processOutput.jpegSettings);
         }},
    }};
    return list;
}

namespace {

/// Outputs that a kept table hands on unchanged.
void keepOutput(TableType kind, const BuildState& previous, BuildState& next) {
    // The next state starts with default outputs. Without this copy, later steps would see a
    // difference that is not there and build from empty results.
    switch (kind) {
    case TableType::apod:
        next.apodizationCurves = previous.apodizationCurves;
        break;
    case TableType::tgc:
        next.tgcCurves = previous.tgcCurves;
        break;
    case TableType::dtgc:
        next.dtgcCurves = previous.dtgcCurves;
        break;
    case TableType::sequence:
        next.sequenceOutputs = previous.sequenceOutputs;
        break;
    case TableType::proc:
        next.processOutput = previous.processOutput;
        break;
    case TableType::wf:
        next.wallFilters = previous.wallFilters;
        break;
    // The steps of these kinds store no output in the state, so there is nothing to carry over.
    case TableType::element:
    case TableType::sasb:
    case TableType::jpeg:
        break;
    }
}

std::string prefixed(const std::string& prefix, const std::exception& error) {
    return prefix + error.what();
}

} // namespace

Tables::Tables() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
Tables::~Tables() = default;

// Inputs are held by shared pointer until a later build replaces them, and the same pointer counts
// as unchanged. An edit must therefore arrive as a new object; one made in place would go
// unnoticed.
void Tables::build(std::shared_ptr<const sequence::Script> script,
                   std::shared_ptr<const sequence::Sequences> sequences,
                   std::shared_ptr<const Probe> probe,
                   std::shared_ptr<const UserControlsCalc> controls,
                   std::shared_ptr<const parameter::Map> parameters) {
    // The builders read all five, so a missing one fails here rather than midway.
    if (!script || !sequences || !probe || !controls || !parameters) {
        throw std::runtime_error("Cannot build tables without a scanner an script");
    }
    auto next = std::make_unique<BuildState>();
    next->script = std::move(script);
    next->sequences = std::move(sequences);
    next->probe = std::move(probe);
    next->controls = std::move(controls);
    next->parameters = std::move(parameters);

    // Points into the state that is replaced at the end of this function, so it must not be used
    // after that.
    const BuildState* previous = impl_->state.get();
    Staged staged;
    std::set<TableType> handled;
    std::vector<TableType> rebuilt;
    for (const Impl::Step& step : Impl::steps()) {
        const std::string& kind = enums::toString(step.kind);
        handled.insert(step.kind);
        bool rebuild = previous == nullptr;
        if (!rebuild) {
            // A kept table counts as handled too, since its output has been carried into next by
            // then. The first build has nothing to compare and skips this check.
            checkDependencies(step.kind, step.dependsOn, handled);
            try {
                rebuild = step.changed(*previous, *next);
            } catch (const std::runtime_error& error) {
                // Only runtime errors gain the prefix naming the table; other exceptions pass
                // through as they are, and the staged copies are dropped either way.
                throw std::runtime_error(prefixed("needsRebuild: The " + kind + ": ", error));
            }
        }
        if (!rebuild) {
            keepOutput(step.kind, *previous, *next);
            continue;
        }
        try {
            step.run(*impl_, staged, *next);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(prefixed("buildOne: " + kind + ": ", error));
        }
        rebuilt.push_back(step.kind);
    }
    // Has to come before the first commit, while a failure can still leave the current tables as
    // they were.
    checkAllHandled(handled);

    // Every step succeeded: nothing below throws.
    commit(staged.apodization, impl_->apodization);
    commit(staged.element, impl_->element);
    commit(staged.processor, impl_->processor);
    commit(staged.sequence, impl_->sequence);
    commit(staged.tgc, impl_->tgc);
    commit(staged.dtgc, impl_->dtgc);
    commit(staged.sasb, impl_->sasb);
    commit(staged.wallFilter, impl_->wallFilter);
    commit(staged.jpeg, impl_->jpeg);
    impl_->state = std::move(next);
    impl_->rebuilt = std::move(rebuilt);
}

// Before the first successful build this is a shared, empty output. Afterwards the reference
// points into the state and dies with it at the next successful build.
const ProcessOutput& Tables::processOutput() const {
    static const ProcessOutput none;
    return impl_->state ? impl_->state->processOutput : none;
}

// Returns shared ownership, so the probe outlives a later build, unlike the pointer from state().
std::shared_ptr<const Probe> Tables::probe() const {
    return impl_->state ? impl_->state->probe : nullptr;
}

const BuildState* Tables::state() const {
    return impl_->state.get();
}

// Lists kinds in step order; after the first build it holds all nine. A failed build leaves the
// earlier list in place.
const std::vector<TableType>& Tables::rebuilt() const {
    return impl_->rebuilt;
}

// The cast is sound because this object is not const here. Bytes written through the result are
// not recorded in the state, so they remain until the inputs of that table change and its step
// runs again.
Table& Tables::table(driver::Block block) {
    return const_cast<Table&>(std::as_const(*this).table(block));
}

const Table& Tables::table(driver::Block block) const {
    using driver::Block;
    switch (block) {
    case Block::sequenceMemory:
        return impl_->sequence;
    case Block::tgcMemory:
        return impl_->tgc;
    case Block::dtgcMemory:
        return impl_->dtgc;
    case Block::elementMemory:
        return impl_->element;
    case Block::apodizationMemories:
        return impl_->apodization;
    case Block::processMemory:
        return impl_->processor;
    case Block::sasbMemory:
        return impl_->sasb;
    case Block::wallfilterMemory:
        return impl_->wallFilter;
    case Block::jpegQtable:
        return impl_->jpeg;
    default:
        break;
    }
    // A block value without a name falls through to the message with its number.
    const auto name = enums::tryToString(block);
    if (name) {
        throw makeError("No table fills the ", *name);
    }
    throw makeError("No table fills block ", static_cast<std::int32_t>(block));
}

// This and the accessors below also work before the first build, when they return tables as
// default construction left them.
const Apodization& Tables::apodization() const {
    return impl_->apodization;
}
const Element& Tables::element() const {
    return impl_->element;
}
const Processor& Tables::processor() const {
    return impl_->processor;
}
const Sequence& Tables::sequence() const {
    return impl_->sequence;
}
const TGC& Tables::tgc() const {
    return impl_->tgc;
}
const DTGC& Tables::dtgc() const {
    return impl_->dtgc;
}
const Sasb& Tables::sasb() const {
    return impl_->sasb;
}
const WallFilter& Tables::wallFilter() const {
    return impl_->wallFilter;
}
const Jpeg& Tables::jpeg() const {
    return impl_->jpeg;
}

} // namespace qov::table
