// A sample application through the loader, background parsing and the real parser service:
// every selection is announced, and again after a change of the active streams.

#include "gui/workflow/DoParse.h"
#include "gui/workflow/Loader.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qov::workflow {
namespace {

// Drives two models through the same loader and coordinator, so the second load also has to
// replace the first one's selections and active streams.
TEST(EndToEndTest, SampleApplicationAnnouncesEverySelection) {
    resources::initialise();
    QObject target;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    Loader loader;
    DoParse parse(queue);
    // Both objects live in this thread, so the connection is direct: loaded has run by the time
    // loadApplication returns, and the stream change that follows applies to the new control.
    QObject::connect(&loader, &Loader::controlLoaded, &parse, &DoParse::loaded);
    // A set, because arrival order is free. Repeated announcements of one kind and index collapse
    // into a single entry.
    std::set<std::string> seen;
    const auto note = [&seen](const char* what, std::size_t i, bool complete) {
        // A missing record changes the entry, for example to "new 0 (null)", which then differs
        // from the expected set.
        seen.insert(std::string(what) + " " + std::to_string(i) + (complete ? "" : " (null)"));
    };
    QObject::connect(&parse, &DoParse::newSequences,
                     [&](std::size_t i, ScriptPrdPtr s, SequencesPrdPtr q, ProbePtr p,
                         VariablesPtr v) { note("new", i, s && q && p && v); });
    QObject::connect(&parse, &DoParse::newBlocks,
                     [&](std::size_t i, ScriptPrdPtr s, BlocksPrdPtr b, ProbePtr p,
                         VariablesPtr v) { note("newBlocks", i, s && b && p && v); });
    QObject::connect(
        &parse, &DoParse::updatedSequences,
        [&](std::size_t i, ScriptPrdPtr s, SequencesPrdPtr q) { note("updated", i, s && q); });
    QObject::connect(
        &parse, &DoParse::updatedBlocks,
        [&](std::size_t i, ScriptPrdPtr s, BlocksPrdPtr b) { note("updatedBlocks", i, s && b); });
    // Lives across both steps, so an error logged late by the first would still fail the second.
    test::LogRecords errors;
    auto workflow = std::make_shared<Workflow>();
    workflow->application = "sample";

    const struct {
        const char* model;
        QStringList icons;
        std::set<std::string> expected;
    } steps[] = {
        {"C3", {"cfi", "pw"}, {"new 0", "new 1", "new 2", "updated 0", "updated 1", "updated 2"}},
        {"L7", {"sc"}, {"newBlocks 0", "newBlocks 1", "updatedBlocks 0", "updatedBlocks 1"}},
    };
    for (const auto& step : steps) {
        seen.clear();
        loader.loadApplication(workflow, step.model, "SN-1");
        // Called without waiting for the load's results, yet each selection must be announced both
        // as new and as updated.
        parse.onStreamsActive(step.icons);
        ASSERT_TRUE(test::processUntil([&] { return seen.size() >= step.expected.size(); }))
            << step.model;
        // The wait ends at the expected number of entries; draining lets unexpected ones arrive
        // before the exact comparison.
        test::drainEvents();
        EXPECT_EQ(seen, step.expected);
        EXPECT_EQ(errors.texts(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace qov::workflow
