// A block-form application (the sample linear array) parsed, switched and expanded into
// the table form the scanner takes.

#include "gui/scanning/BlockSequences.h"

#include "core/parameter/Collection.h"
#include "core/sequence/Sequences.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "gui/application/Catalogue.h"
#include "gui/scanning/ContextSwitch.h"
#include "gui/workflow/DoParse.h"
#include "resources/Resources.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov {
namespace {

// The parser and the context switch share one queue and are driven by hand. Parsed blocks and
// sequences go from the parser into the context, and the feed turns the blocks into sequences that
// come back out on the script output.
TEST(BlockSequences, ABlockFormApplicationReachesTheScriptOutputWithTableFormSequences) {
    resources::initialise();
    QObject target;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    const Application& sample = application::find(QStringLiteral("sample"));
    // Stops the test here when the sample has another shape, since the next line indexes its
    // second control.
    ASSERT_EQ(sample.control.size(), 2u);
    const auto control = std::make_shared<const application::Control>(sample.control[1]);

    ContextSwitch context(false, queue);
    workflow::DoParse parse(queue);
    // Connected before anything is loaded, so that no parse result is missed.
    QObject::connect(&parse, &workflow::DoParse::newBlocks, &context, &ContextSwitch::newBlocks);
    QObject::connect(&parse, &workflow::DoParse::newSequences, &context,
                     &ContextSwitch::newSequences);
    std::vector<std::shared_ptr<const sequence::Sequences>> uploads;
    context.scriptOutput().signal().connect(
        [&](const auto& script, const auto& sequences, const auto&, const auto& blocks, auto&&...) {
            // A set lacking its script, blocks or sequences is passed over, so a non-empty list
            // already proves that one complete set came out.
            if (script && blocks && sequences) {
                uploads.push_back(sequences);
            }
        });
    // The result is kept in a local until the test ends, though nothing reads it again.
    const auto feed = feedBlockSequences(context, queue);
    const auto collection =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    // The user's automatic gain, which no preset holds.
    collection->get("autoGainEnabled")->setValue(false);
    context.newParameters(CollectionWrapper{collection});
    context.loaded(control, nullptr, QStringLiteral("L7"));
    parse.loaded(control, nullptr, QStringLiteral("L7"));

    // Complete sets only: the blocks came back as table-form sequences.
    ASSERT_TRUE(test::processUntil([&] { return !uploads.empty(); }));
    // The latest complete set is the one checked; a missing "b" makes `at` throw, which fails the
    // test.
    const auto& b = uploads.back()->seq.at("b");
    ASSERT_FALSE(b.events.empty());
    EXPECT_FALSE(b.repeat.empty()) << "the sweep of 128 lines is compressed";
    EXPECT_EQ(uploads.back()->tx.at("b.0").focus, 15.0);
}

} // namespace
} // namespace qov
