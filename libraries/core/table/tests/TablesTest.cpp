/*
 * Tests how a whole set of tables is built, and rebuilt, from five shared inputs: script,
 * sequences, probe, controls and parameters. Inputs supplies these, and its with... methods derive
 * variants that differ in one input. Most tests build once, build again with a variant and read
 * rebuilt(), which lists the tables made anew in build order. A second build is compared by value
 * with the last successful one, and a changed output can trigger the tables that consume it. A
 * build that fails leaves the earlier tables and state in place.
 */
#include "core/table/Tables.h"
#include "core/parameter/UserControlsCalc.h"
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
#include "core/table/tests/SequenceFixtures.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qov::table {
namespace {

using ::qov::test::errorOf;
using T = TableType;

// Listed in build order, since rebuilt() is compared with it as a vector and a different order
// would fail.
const std::vector<T> allKinds{T::apod, T::element, T::tgc, T::dtgc, T::sequence,
                              T::proc, T::sasb,    T::wf,  T::jpeg};

// Returns a copy, so bytes saved before a build can be compared with the table's contents after
// it.
std::vector<std::uint8_t> bytesOf(const Table& table) {
    return {table.data(), table.data() + table.size()};
}

/// Fresh shared copies of the authored inputs, as the simulated scanner passes them.
struct Inputs {
    // The inputs point to const data because Tables holds on to the pointers it was given. A
    // change therefore needs a new object; editing one in place would also alter what the last
    // build is compared against.
    std::shared_ptr<const sequence::Script> script;
    std::shared_ptr<const sequence::Sequences> sequences;
    std::shared_ptr<const Probe> probe;
    std::shared_ptr<const UserControlsCalc> controls;
    std::shared_ptr<const parameter::Map> parameters;

    /// The authored script with every imaging item enabled; the B chain's monitoring steps
    /// move to the M chain so that no chain holds more than 16 steps.
    static const sequence::Script& authoredScript() {
        // Loaded and adjusted once, on first use; each Inputs then copies the result instead of
        // reading the file again.
        static const sequence::Script script = [] {
            sequence::Script s = test::loadScript("script-full.yml");
            using sequence::ProcessType;
            const std::set<ProcessType> moved{ProcessType::autocontact, ProcessType::automotion,
                                              ProcessType::autohr, ProcessType::imagebuffer,
                                              ProcessType::inject};
            auto& b = s.imageprocessing.at("b");
            auto& m = s.imageprocessing.at("m");
            for (auto it = b.begin(); it != b.end();) {
                if (moved.count(it->type)) {
                    // Inserting before the last step keeps the M chain's final step final and the
                    // moved steps in their order: with M steps x, y and moved steps p, q the chain
                    // becomes x, p, q, y. The M chain must not be empty, or end() - 1 is invalid.
                    m.insert(m.end() - 1, *it);
                    // erase returns the step after the removed one, so the loop must not advance
                    // again here or it would skip a step.
                    it = b.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto& item : s.imaging) {
                item.enabled = true;
            }
            return s;
        }();
        return script;
    }
    static const sequence::Sequences& authoredSequences() {
        static const sequence::Sequences sequences = test::loadSequences("sequences-full.yml");
        return sequences;
    }

    Inputs()
        : script(std::make_shared<sequence::Script>(authoredScript())),
          sequences(std::make_shared<sequence::Sequences>(authoredSequences())),
          probe(std::make_shared<Probe>(test::v2Probe())),
          controls(std::make_shared<UserControlsCalc>()),
          parameters(
              std::make_shared<parameter::Map>(test::loadParameters("parameters-color.yml"))) {}

    // Copies the pointers and replaces only the script with a changed deep copy. The other four
    // inputs stay shared with this object, which is itself left as it was.
    Inputs withScript(const std::function<void(sequence::Script&)>& change) const {
        Inputs next = *this;
        auto copy = std::make_shared<sequence::Script>(*script);
        change(*copy);
        next.script = copy;
        return next;
    }
    // Works like withScript, but for the controls. Calls can be chained to change both, since each
    // returns a complete Inputs.
    Inputs withControls(const std::function<void(UserControlsCalc&)>& change) const {
        Inputs next = *this;
        auto copy = std::make_shared<UserControlsCalc>(*controls);
        change(*copy);
        next.controls = copy;
        return next;
    }

    void buildInto(Tables& tables) const {
        tables.build(script, sequences, probe, controls, parameters);
    }
};

TEST(Tables, FirstBuildDoesAllNineThenOnlyWhatChanged) {
    Tables tables;
    // Before the first build there is no state or probe, but the processing output can be read and
    // is empty.
    EXPECT_EQ(tables.state(), nullptr);
    EXPECT_EQ(tables.probe(), nullptr);
    EXPECT_TRUE(tables.processOutput().items.empty());

    const Inputs inputs;
    inputs.buildInto(tables);
    EXPECT_EQ(tables.rebuilt(), allKinds);
    ASSERT_NE(tables.state(), nullptr);
    EXPECT_EQ(tables.probe(), inputs.probe);
    EXPECT_EQ(tables.processOutput().items.size(), inputs.script->imaging.size());
    EXPECT_GT(tables.sequence().size(), 0u);
    // The processing table holds one block per output item, and the output has one item per
    // imaging entry in the script.
    EXPECT_EQ(tables.processor().blockCount(), tables.processOutput().items.size());
    EXPECT_EQ(tables.jpeg().size(), tables.processOutput().jpegSettings.size() * Jpeg::entrySize);

    // The very same inputs, then equal copies of them: nothing is rebuilt, every output
    // carries over.
    const BuildState first = *tables.state();
    inputs.buildInto(tables);
    EXPECT_TRUE(tables.rebuilt().empty());
    // These objects have new addresses but equal contents, so a comparison by pointer would
    // rebuild tables here.
    const Inputs copies;
    copies.buildInto(tables);
    EXPECT_TRUE(tables.rebuilt().empty());
    EXPECT_EQ(tables.state()->processOutput, first.processOutput);
    EXPECT_EQ(tables.state()->sequenceOutputs, first.sequenceOutputs);
    EXPECT_EQ(tables.state()->apodizationCurves, first.apodizationCurves);
    EXPECT_EQ(tables.state()->wallFilters, first.wallFilters);
    EXPECT_EQ(tables.probe(), copies.probe) << "the state holds the latest inputs";
}

// Each expected list is exact: it names the tables that must be rebuilt, in build order, and a
// table rebuilt without need fails the case too.
TEST(Tables, ChangesRebuildTheirTablesAndWhatConsumesTheirOutputs) {
    struct Case {
        const char* what;
        std::function<Inputs(const Inputs&)> change;
        std::vector<T> rebuilt;
    };
    const std::vector<Case> cases{
        {"top gain",
         [](const Inputs& in) { return in.withControls([](auto& c) { c.topGain = 5; }); },
         {T::dtgc}},
        {"gamma offset, which only the DTGC step compares",
         [](const Inputs& in) { return in.withControls([](auto& c) { c.gammaOffset = 0.25; }); },
         {T::dtgc}},
        {"auto gain enabled",
         [](const Inputs& in) {
             // One flag affects two steps, so both tables appear, with the gain table first as in
             // the build order.
             return in.withControls([](auto& c) { c.autoGainEnabled = true; });
         },
         {T::dtgc, T::proc}},
        {"the size of an existing apodization",
         [](const Inputs& in) {
             // The name of the apodization stays the same, so the sequence table, which consumes
             // the curve map, is not rebuilt. Renaming one does reach it, as a later test shows.
             return in.withScript([](auto& s) { s.apod.begin()->second.size = 3.0; });
         },
         {T::apod}},
        {"a wall filter setting, which the processing table copies",
         [](const Inputs& in) {
             // The processing table is built before the wall filter table, hence the order of the
             // expected list.
             return in.withScript([](auto& s) { s.cfiwfac.begin()->second.order += 1; });
         },
         {T::proc, T::wf}},
        {"the parameter map",
         [](const Inputs& in) {
             Inputs next = in;
             // The map is shared and const, so the new entry goes into a copy.
             auto map = std::make_shared<parameter::Map>(*in.parameters);
             (*map)["unused name"] = "1";
             next.parameters = map;
             return next;
         },
         {T::proc}},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, so that every change is measured against the same first
        // build.
        Tables tables;
        const Inputs before;
        before.buildInto(tables);
        c.change(before).buildInto(tables);
        EXPECT_EQ(tables.rebuilt(), c.rebuilt) << c.what;
    }
}

TEST(Tables, DependentTablesFollowOnlyChangedOutputs) {
    // The speed of sound feeds the gain curves and the sequence table directly; the tables
    // after them are rebuilt exactly when an output they consume changed.
    Tables tables;
    const Inputs before;
    before.buildInto(tables);
    // Copied before the second build so that old and new outputs can be compared afterwards.
    const BuildState old = *tables.state();
    before.withScript([](auto& s) { s.setup.vsound = 1450.0; }).buildInto(tables);
    const BuildState& now = *tables.state();

    // These three are rebuilt in any case. The rest of the list is worked out from the outputs,
    // appended in build order, so the test does not assume which of them the new speed of sound
    // alters.
    std::vector<T> expected{T::tgc, T::dtgc, T::sequence};
    if (now.sequenceOutputs != old.sequenceOutputs) {
        expected.push_back(T::proc);
    }
    const ProcessOutput& a = old.processOutput;
    const ProcessOutput& b = now.processOutput;
    if (a.sasbImage != b.sasbImage || !(a.sasbSequence == b.sasbSequence)) {
        expected.push_back(T::sasb);
    }
    if (a.jpegSettings != b.jpegSettings) {
        expected.push_back(T::jpeg);
    }
    EXPECT_EQ(tables.rebuilt(), expected);

    // Renaming an apodization changes the curve map, which the sequence table consumes: it
    // is rebuilt, and fails on the receive that names the old curve.
    const std::string error = errorOf([&] {
        before
            .withScript([](auto& s) {
                // extract takes the entry out of the map so that its key can be changed; the
                // settings stay the same and only the name differs.
                auto node = s.apod.extract("rect");
                node.key() = "rect2";
                s.apod.insert(std::move(node));
            })
            .buildInto(tables);
    });
    // rfind with position 0 matches only at the start of the text, so this checks the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(error.rfind("buildOne: sequence: ", 0), 0u) << error;
}

TEST(Tables, AFailedBuildChangesNothing) {
    Tables tables;
    const Inputs good;
    good.buildInto(tables);
    // The pointer shows that the state object was not replaced, and the copy below shows that its
    // contents were not edited.
    const BuildState* state = tables.state();
    const BuildState before = *state;
    const auto apod = bytesOf(tables.apodization());
    const auto dtgc = bytesOf(tables.dtgc());
    const auto proc = bytesOf(tables.processor());
    const std::vector<T> rebuilt = tables.rebuilt();

    // New apodizations and gains build fine; the processing step then fails.
    const Inputs bad = good.withScript([](auto& s) {
                               // Apodization and gain steps come before processing in the build
                               // order, so their new results exist by the time the build fails and
                               // must be dropped.
                               s.apod.begin()->second.size = 4.0;
                               s.imaging.front().imgpro = "nowhere";
                           })
                           .withControls([](auto& c) { c.topGain = -7; });
    EXPECT_EQ(errorOf([&] { bad.buildInto(tables); }),
              "buildOne: proc: Image processing item 0 references imgpro block 'nowhere' which "
              "does not exist");
    EXPECT_EQ(tables.state(), state);
    EXPECT_EQ(tables.state()->processOutput, before.processOutput);
    EXPECT_EQ(tables.probe(), good.probe);
    // The list still describes the last successful build, not the attempt that failed.
    EXPECT_EQ(tables.rebuilt(), rebuilt);
    EXPECT_EQ(bytesOf(tables.apodization()), apod);
    EXPECT_EQ(bytesOf(tables.dtgc()), dtgc);
    EXPECT_EQ(bytesOf(tables.processor()), proc);

    // The next good build still compares against the last successful one.
    good.buildInto(tables);
    // Had the failed inputs been remembered, the changed apodization size and top gain would put
    // at least those two tables in this list.
    EXPECT_TRUE(tables.rebuilt().empty());
}

TEST(Tables, MissingInputsAndPrefixedErrors) {
    const Inputs in;
    const std::string missing = "Cannot build tables without a scanner an script";
    Tables tables;
    // Each of the five inputs is left out in turn, and the same message is expected whichever one
    // is null.
    EXPECT_EQ(
        errorOf([&] { tables.build(nullptr, in.sequences, in.probe, in.controls, in.parameters); }),
        missing);
    EXPECT_EQ(
        errorOf([&] { tables.build(in.script, nullptr, in.probe, in.controls, in.parameters); }),
        missing);
    EXPECT_EQ(errorOf([&] {
                  tables.build(in.script, in.sequences, nullptr, in.controls, in.parameters);
              }),
              missing);
    EXPECT_EQ(
        errorOf([&] { tables.build(in.script, in.sequences, in.probe, nullptr, in.parameters); }),
        missing);
    EXPECT_EQ(
        errorOf([&] { tables.build(in.script, in.sequences, in.probe, in.controls, nullptr); }),
        missing);
    EXPECT_EQ(tables.state(), nullptr);

    // A builder's error names its step, on the first build as on later ones.
    const Inputs noSasb = in.withScript([](auto& s) { s.sasb.clear(); });
    const std::string sasbError = errorOf([&] { noSasb.buildInto(tables); });
    EXPECT_EQ(sasbError.rfind("buildOne: sasb: ", 0), 0u) << sasbError;
    // The steps ahead of this one, from apodization to processing, had already run, yet a failed
    // first build leaves no state behind.
    EXPECT_EQ(tables.state(), nullptr);

    // The order checks, which the fixed order never trips.
    EXPECT_EQ(errorOf([] {
                  // The second argument lists what the table depends on and the third what has
                  // been handled so far. The gain table is in both, so the error names only the
                  // apodization.
                  checkDependencies(T::sequence, {T::apod, T::tgc}, {T::tgc});
              }),
              "needsRebuild: The sequence:  depends on the apod so the calls should be "
              "re-ordered accordingly.");
    EXPECT_EQ(errorOf([] { checkDependencies(T::jpeg, {T::proc}, {T::proc}); }), "no error");
    EXPECT_EQ(errorOf([] {
                  // Eight of the nine kinds are given, not in build order, and the message names
                  // the one left out.
                  checkAllHandled(
                      {T::apod, T::element, T::proc, T::sequence, T::tgc, T::dtgc, T::wf, T::jpeg});
              }),
              "buildOne not called for table type: sasb");
}

TEST(Tables, EachScannerMemoryHasItsTable) {
    Tables tables;
    // Pairs each memory block with the address of its table, so the test checks that table()
    // returns that very object and not just one with equal contents.
    const std::pair<driver::Block, const Table*> memories[] = {
        {driver::Block::sequenceMemory, &tables.sequence()},
        {driver::Block::tgcMemory, &tables.tgc()},
        {driver::Block::dtgcMemory, &tables.dtgc()},
        {driver::Block::elementMemory, &tables.element()},
        {driver::Block::apodizationMemories, &tables.apodization()},
        {driver::Block::processMemory, &tables.processor()},
        {driver::Block::sasbMemory, &tables.sasb()},
        {driver::Block::wallfilterMemory, &tables.wallFilter()},
        {driver::Block::jpegQtable, &tables.jpeg()},
    };
    for (const auto& [block, table] : memories) {
        EXPECT_EQ(&tables.table(block), table) << static_cast<int>(block);
    }
    // A block without a table raises an error, so callers cannot look up just any block value.
    EXPECT_EQ(errorOf([&] { tables.table(driver::Block::timingLogData); }),
              "No table fills the timing log data");
}

} // namespace
} // namespace qov::table
