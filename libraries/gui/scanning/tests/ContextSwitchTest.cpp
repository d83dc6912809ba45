/*
 * Drives a ContextSwitch by hand and checks what it selects, evaluates, emits and reports. The
 * fixture hands it a parameter collection and a depth control, fills an entry with parsed
 * producers, and stores what the script output emits. Changes of parameters post an evaluation to
 * a counting queue, so most checks deliver the posted events first and read the emissions
 * afterwards. Failures come back along two paths: thrown from a direct call, or signalled through
 * onError when they arise in a posted evaluation. Further tests cover the texts written for
 * needles and biopsy guides, and the turning of plain structs into named inputs.
 */
#include "gui/scanning/ContextSwitch.h"

#include "DepthApplication.h"
#include "core/parameter/Collection.h"
#include "core/testsupport/CountingQueue.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/DroppedCalls.h"
#include "core/thread/FunctionQueue.h"
#include "gui/application/Control.h"
#include "gui/application/Stream.h"
#include "gui/scanning/AddInputs.h"

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

using parameter::Collection;
using U = UnitType;
using test::depthControl;
using test::scriptText;
using test::sequencesText;

using test::CountingQueue;

// Members are destroyed in reverse order of declaration, so the context goes before the
// collection, the queue and the queue's target. A call still posted at that point therefore has a
// living target but no context.
struct ContextSwitching : ::testing::Test {
    ContextSwitching() {
        queue = std::make_shared<CountingQueue>(&target);
        // The collection demands a callback for assignments; these tests have no use for it, so it
        // does nothing.
        collection = std::make_shared<Collection>([](std::weak_ptr<parameter::Assignments>) {});
        context = std::make_unique<ContextSwitch>(false, queue);
        context->scriptOutput().signal().connect([this](const auto& script, const auto& sequences,
                                                        const auto& probe, const auto& blocks,
                                                        const auto& controls, const auto& texts) {
            // Keeps shared pointers to the records of each emission, null ones included, so a test
            // can look at an old set after the context has moved on. The braces fill Emission by
            // position, so its fields must stay in the order of the signal's arguments.
            scripts.push_back({script, sequences, probe, blocks, controls, texts});
        });
    }

    // The collection goes in before the application, because without one no parameter is linked
    // and names such as "enddepth" have no value. Loading emits one set of empty records at once,
    // which tests that count emissions must allow for.
    void load(double start = 15) {
        context->newParameters(CollectionWrapper{collection});
        context->loaded(depthControl(start), nullptr, "L7");
    }

    // Plays the parser's part by delivering finished producers for one entry. The preset's depth
    // of 5 cm differs on purpose from the depths the tests load, so a result of 15 cm can come
    // from the control alone.
    void fill(std::size_t index) {
        auto definitions = std::make_shared<parameter::Definitions>();
        definitions->params = {{"enddepth", "5 cm"}, {"autoGainEnabled", "false"}};
        context->newSequences(
            index,
            std::make_shared<const sequence::ScriptProducer>(sequence::parseScript(scriptText)),
            std::make_shared<const meta::Producer<sequence::Sequences>>(
                sequence::parseSequences(YAML::Load(sequencesText))),
            std::make_shared<const Probe>(), definitions);
    }

    // Delivers the events posted to objects of this thread, which is how queued evaluations get to
    // run without an event loop.
    void runPosted() { QCoreApplication::sendPostedEvents(); }

    struct Emission {
        std::shared_ptr<const sequence::Script> script;
        std::shared_ptr<const sequence::Sequences> sequences;
        std::shared_ptr<const Probe> probe;
        std::shared_ptr<const sequence::Blocks> blocks;
        std::shared_ptr<const UserControlsCalc> controls;
        std::shared_ptr<const parameter::Map> texts;
    };

    QObject target;
    std::shared_ptr<CountingQueue> queue;
    std::shared_ptr<Collection> collection;
    std::unique_ptr<ContextSwitch> context;
    std::vector<Emission> scripts;
};

// The selection is an index into the control's entries, and a value that selects none gives the
// entry count itself. So 15 gives entry 2, while -1 gives 4, one past the last valid index of 3.
TEST_F(ContextSwitching, TheControlValueSelectsTheEntryWhoseRangeHoldsIt) {
    load(15);
    EXPECT_EQ(context->entryCount(), 4u);
    EXPECT_EQ(context->current(), 2u);
    struct Case {
        double value;
        std::size_t current;
    };
    // The values jump between entries instead of rising, so a selection that depended on the
    // previous one would show. Both 40 and 2 give entry 3, although 3 gives entry 0 and 7 and 9.99
    // give entry 1.
    for (const Case& each : {Case{7, 1}, Case{40, 3}, Case{2, 3}, Case{3, 0}, Case{9.99, 1}}) {
        context->selectByValue(each.value);
        EXPECT_EQ(context->current(), each.current) << each.value;
        EXPECT_EQ(context->controlValue(), each.value);
    }

    load(-1);
    EXPECT_EQ(context->current(), 4u) << "-1 is the value stored before the selection";
}

// With 15 loaded, entry 2 is current, so filling it both writes its definitions to the collection
// and leads to an evaluation. The checks follow the depth along that path: collection text, names
// needed, evaluated sequence, calculated controls.
TEST_F(ContextSwitching, FillingTheCurrentEntryLoadsItsDefinitionsAndEvaluates) {
    load(15);
    fill(2);
    const auto enddepth = collection->find("enddepth");
    ASSERT_TRUE(enddepth);
    EXPECT_EQ(enddepth->toString(), "15 cm") << "the preset follows the control";
    // The names that the equations of the current entry read; a change to one of them is what
    // calls for a new evaluation.
    const auto& needed = context->neededNames();
    EXPECT_NE(std::find(needed.begin(), needed.end(), "enddepth"), needed.end());
    EXPECT_EQ(needed.front(), "top gain");

    runPosted();
    ASSERT_FALSE(scripts.empty());
    const auto& last = scripts.back();
    ASSERT_TRUE(last.sequences && last.controls && last.texts && last.script);
    EXPECT_DOUBLE_EQ(last.sequences->seq.at("bmode").end, 15.0) << "cm";
    EXPECT_EQ(last.controls->targetDepth, 15.0);
    // The entry was filled through newSequences, so the emission carries sequences and leaves the
    // blocks pointer null.
    EXPECT_FALSE(last.blocks);

    // Another entry is filled without evaluating; the current one re-evaluates on change.
    const auto emitted = scripts.size();
    fill(0);
    runPosted();
    EXPECT_EQ(scripts.size(), emitted);
}

// The first change posts an evaluation and the later ones find it already waiting. It reads the
// inputs when it runs rather than when it was posted, so one emission shows the values of all
// three changes.
TEST_F(ContextSwitching, ABurstOfChangesPostsOneEvaluationThatSeesThemAll) {
    load(15);
    fill(2);
    // Empties the queue before the counts are taken. An evaluation still waiting from the fill
    // would absorb the first change, and the post count would not rise.
    runPosted();
    const int posts = queue->posts;
    const auto emitted = scripts.size();
    collection->get("color vsound")->setValue(Quantity(1500, U::mPerS));
    collection->get("top gain")->setValue(Quantity(3, U::dB));
    collection->get("needle map id")->setValue(std::string("a.png"));
    EXPECT_EQ(queue->posts, posts + 1);
    runPosted();
    ASSERT_EQ(scripts.size(), emitted + 1);
    const auto& texts = *scripts.back().texts;
    EXPECT_EQ(texts.at("color vsound"), "1500 m/s");
    EXPECT_EQ(texts.at("needle map id"), "a.png");
    EXPECT_EQ(scripts.back().controls->topGain, 3.0);

    // The same text again changes nothing and posts nothing.
    collection->get("color vsound")->setValue(Quantity(1500, U::mPerS));
    EXPECT_EQ(queue->posts, posts + 1);
}

// Equality here takes in kind and unit as well as size. 2 cm and 20 mm are the same length yet
// count as different, and so do the number 2 and the text "2", so such a change is passed on
// instead of being dropped as a repeat.
TEST_F(ContextSwitching, ALinkedValueChangesWithItsUnit) {
    EXPECT_FALSE(ContextSwitch::sameValue(Quantity(2, U::cm), Quantity(20, U::mm)));
    EXPECT_FALSE(ContextSwitch::sameValue(Quantity(2, U::cm), Quantity(2)));
    EXPECT_FALSE(ContextSwitch::sameValue(Quantity(2), std::string("2")));
    EXPECT_TRUE(ContextSwitch::sameValue(Quantity(2, U::cm), Quantity(2, U::cm)));
    EXPECT_TRUE(ContextSwitch::sameValue(true, true));
}

// The depth can also be moved through the collection. A value of the wrong kind is reported and
// leaves the control where it was, while a convertible unit is turned into the control's own.
TEST_F(ContextSwitching, TheControlsParameterMovesTheControlValue) {
    load(15);
    QSignalSpy errors(context.get(), &ContextSwitch::onError);
    collection->get("target depth")->setValue(std::string("deep"));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString().toStdString(),
              "Attempt to retrieve parameter 'equation' as type quantity when type is string");
    EXPECT_EQ(context->controlValue(), 15.0);

    // 30 mm reaches the control as 3, in centimetres, and 3 lies in the range of entry 0. Had the
    // bare number 30 been taken over, the control value would read 30.
    collection->get("target depth")->setValue(Quantity(30, U::mm), parameter::ChangingUnits::Allow);
    EXPECT_EQ(context->controlValue(), 3.0);
    EXPECT_EQ(context->current(), 0u);
}

// An exception has no caller to reach when the evaluation runs from the event queue, so the
// context turns it into an onError signal. The failure must not leave the context stuck with an
// evaluation marked as waiting.
TEST_F(ContextSwitching, APostedEvaluationErrorIsReported) {
    load(15);
    fill(2);
    runPosted();
    QSignalSpy errors(context.get(), &ContextSwitch::onError);
    // Allow lets the collection accept decibels for a length, so the mistake gets past the
    // collection and surfaces in the evaluation.
    collection->get("enddepth")->setValue(Quantity(4, U::dB), parameter::ChangingUnits::Allow);
    runPosted();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_FALSE(errors.at(0).at(0).toString().isEmpty());

    // The next change evaluates again.
    collection->get("enddepth")->setValue(Quantity(4, U::mm), parameter::ChangingUnits::Allow);
    const auto emitted = scripts.size();
    runPosted();
    EXPECT_EQ(errors.count(), 1);
    ASSERT_EQ(scripts.size(), emitted + 1);
    EXPECT_DOUBLE_EQ(scripts.back().sequences->seq.at("bmode").end, 0.4);
}

TEST_F(ContextSwitching, NoEvaluationRunsAfterDestruction) {
    load(15);
    fill(2);
    runPosted();
    const int posts = queue->posts;
    collection->get("top gain")->setValue(Quantity(5, U::dB));
    // An evaluation is waiting in the queue when the context goes; the queue's target lives
    // on and runs it, and it must find nothing to evaluate.
    ASSERT_GT(queue->posts, posts);
    // The counter belongs to the type and not to one object, so other tests may have raised it
    // already. The difference from this starting value is what counts: each call posted since the
    // last delivery must be dropped once.
    const unsigned dropped = qov::detail::droppedCalls<ContextSwitch>.load();
    context.reset();
    runPosted();
    EXPECT_EQ(qov::detail::droppedCalls<ContextSwitch>.load(),
              dropped + static_cast<unsigned>(queue->posts - posts));
}

// These emissions come straight from the calls, with no posted event between, so the three can be
// counted at once: one from loading and one from each clearing.
TEST_F(ContextSwitching, ClearingTheApplicationEmitsEmptyRecordsEvenWhenAlreadyEmpty) {
    load(15); // loading an application withdraws the last one's records: the first emission
    context->clearApplication();
    context->clearApplication();
    ASSERT_EQ(scripts.size(), 3u);
    for (const auto& each : scripts) {
        EXPECT_FALSE(each.script || each.sequences || each.probe || each.blocks || each.controls ||
                     each.texts);
    }
    EXPECT_EQ(context->entryCount(), 0u);
    // The context has no entries left, so a late delivery for index 0 has nowhere to go and must
    // pass without an emission.
    fill(0);
    EXPECT_EQ(scripts.size(), 3u);
}

// A guide's geometry is written as texts with units, and a field that the next guide lacks must
// lose its text. Otherwise equations would go on reading the gauge of a needle no longer chosen.
TEST_F(ContextSwitching, GuidesWriteAndRemoveTheirTexts) {
    load(15);
    auto needle = std::make_shared<workflow::Needle>();
    NeedleGeometry geometry;
    geometry.errorMargin = 2;
    geometry.gauge = 18;
    // The fourth number is the one read back below as the throw distance, 5.5 mm.
    geometry.size = NeedleSize{1, 2, 30, 5.5};
    needle->geometry = geometry;
    context->needleChanged(NeedleWrapper(needle));
    // A reference to the context's own map, so the later checks see each change without fetching
    // it again.
    const auto& texts = context->inputs().texts;
    EXPECT_EQ(texts.at("needle errorMargin"), "2 mm");
    EXPECT_EQ(texts.at("needle gauge"), "18");
    EXPECT_EQ(texts.at("needle size::throw distance"), "5.5 mm");

    auto small = std::make_shared<workflow::Needle>();
    // A margin alone, with no gauge and no size: the texts of those two must go while the margin
    // changes from "2 mm" to "1 mm".
    small->geometry = NeedleGeometry{1, boost::none, boost::none};
    context->needleChanged(NeedleWrapper(small));
    EXPECT_EQ(texts.count("needle gauge"), 0u);
    EXPECT_EQ(texts.count("needle size::aperture"), 0u);
    EXPECT_EQ(texts.at("needle errorMargin"), "1 mm");
    context->needleChanged(NeedleWrapper());
    EXPECT_EQ(texts.count("needle errorMargin"), 0u);

    context->biopsyChanged(std::make_shared<const BiopsyGeometry>(BiopsyGeometry{1, 2, 3, 45}));
    EXPECT_EQ(texts.at("biopsy angle"), "45 °");
    context->biopsyChanged(nullptr);
    EXPECT_EQ(texts.count("biopsy x origin"), 0u);
}

/// Stands for the parameter provider and the needle list, which connect by signature text.
class Provider : public QObject {
    Q_OBJECT
signals:
    // The parameter types keep their namespace although the class already sits in it. Connections
    // made with SIGNAL and SLOT compare signatures as text, so a shorter spelling here would no
    // longer match.
    void parametersChanged(const qov::CollectionWrapper& parameters);
    void needleChosen(const qov::NeedleWrapper& needle);
};

// A mismatch in a text-based connection shows up at run time and not when compiling, so the
// returned connections are asserted. Sender and receiver share a thread, so each emit has run the
// slot by the time it returns.
TEST_F(ContextSwitching, SlotsAreReachedByTheirSignatures) {
    Provider provider;
    ASSERT_TRUE(
        QObject::connect(&provider, SIGNAL(parametersChanged(const qov::CollectionWrapper&)),
                         context.get(), SLOT(newParameters(const qov::CollectionWrapper&))));
    ASSERT_TRUE(QObject::connect(&provider, SIGNAL(needleChosen(const qov::NeedleWrapper&)),
                                 context.get(), SLOT(needleChanged(const qov::NeedleWrapper&))));
    collection->get("compound blend")->setValue(Quantity(0.25));
    emit provider.parametersChanged(CollectionWrapper{collection});
    EXPECT_EQ(context->inputs().texts.at("compound blend"), "0.25");
    auto needle = std::make_shared<workflow::Needle>();
    needle->geometry = NeedleGeometry{3, boost::none, boost::none};
    emit provider.needleChosen(NeedleWrapper(needle));
    EXPECT_EQ(context->inputs().texts.at("needle errorMargin"), "3 mm");
}

TEST_F(ContextSwitching, CheckingInputsSkipsProducersWhoseInputsAreMissing) {
    // Without a collection nothing is linked: "enddepth" has no value.
    context->loaded(depthControl(15), nullptr, "L7");
    fill(2); // passes the blocks output its first change and ends there
    // The context was built with false as its first argument, and so a missing input makes the
    // evaluation throw.
    EXPECT_ANY_THROW(context->evaluate());

    // With true the inputs are checked first, and a producer that lacks one is skipped. The
    // fixture's listener was connected to the old context's signal, so the new context needs a
    // listener of its own.
    context = std::make_unique<ContextSwitch>(true, queue);
    std::vector<std::shared_ptr<const sequence::Sequences>> produced;
    context->scriptOutput().requireAll = false;
    context->scriptOutput().signal().connect(
        [&](const auto&, const auto& sequences, auto&&...) { produced.push_back(sequences); });
    context->loaded(depthControl(15), nullptr, "L7");
    EXPECT_NO_THROW(fill(2));
    context->evaluate();
    ASSERT_FALSE(produced.empty());
    EXPECT_FALSE(produced.back());
}

// The script producer is checked before the other arguments: all four are null, yet the message
// names the script. Unlike errors in a preset's contents, this one is thrown straight at the
// caller.
TEST_F(ContextSwitching, AnEmptyRequiredProducerThrows) {
    load(15);
    EXPECT_EQ(test::errorOf([&] { context->newSequences(2, nullptr, nullptr, nullptr, nullptr); }),
              "Null script producer given.");
    EXPECT_EQ(test::errorOf([&] { context->newBlocks(2, nullptr, nullptr, nullptr, nullptr); }),
              "Null script producer given.");
}

TEST_F(ContextSwitching, ABadPresetIsLoggedByNameAndNothingOfItIsPassedOn) {
    // A copy is altered so that entry 2 carries known names. They serve to identify the preset in
    // the log, where several names of one kind are joined by commas and an empty list leaves
    // nothing after its word.
    auto control = std::make_shared<application::Control>(*depthControl(15));
    control->scripts[2].script = {"sample/base", "dtgc/mid"};
    control->scripts[2].sequences = {"blocks/broken"};
    context->newParameters(CollectionWrapper{collection});
    context->loaded(control, nullptr, "L7");
    QSignalSpy errors(context.get(), &ContextSwitch::onError);
    // Must exist before the preset is delivered, since it collects the error records logged during
    // its lifetime.
    const test::LogRecords logged(log::Level::error);
    // A block-form preset whose frame depth adds decibels to centimetres.
    const char* broken = R"(
frames:
  b: {start: 0 cm, end: "{enddepth} + 1 dB", lines: 128, decim: 2, decimLPFID: 0, output: IQ,
      tgc: b, start element: 0, end element: 127, start angle: 0 degrees, end angle: 0 degrees,
      focus: [{focusdepth: 15 mm, tx: b, rx: b}], acoustic mode: b}
blocks:
  center: {angle: 0 degrees, frame: b}
)";
    const auto script =
        std::make_shared<const sequence::ScriptProducer>(sequence::parseScript(scriptText));
    const auto blocks =
        std::make_shared<const meta::Producer<sequence::Blocks>>(sequence::parseBlocks(broken));
    // Delivered from a posted event, as the parser delivers: nothing may throw out of it.
    EXPECT_NO_THROW(context->newBlocks(2, script, blocks, std::make_shared<const Probe>(),
                                       std::make_shared<parameter::Definitions>()));
    runPosted();
    ASSERT_GE(errors.count(), 1);
    const auto texts = logged.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.front().find("Unable to evaluate the preset 'target depth' 2 (script "
                                 "sample/base, dtgc/mid; sequences blocks/broken; parameters )"),
              std::string::npos)
        << texts.front();
    ASSERT_FALSE(scripts.empty());
    EXPECT_FALSE(scripts.back().script) << "the consumers drop their set";
}

// Fields turn into inputs under a prefix and nested names, with enumerators written as their
// names. An optional part adds its inputs when it is set, which takes the count from 18 to 25.
TEST(AddInputs, ProbeFieldsBecomeNamedInputsAndTheFirstWriteStays) {
    Probe probe;
    probe.geometry.type = probe::Type::curved;
    probe.capabilities.hardware = driver::HardwareVersion::v2;
    probe.capabilities.txChannels = 64;
    parameter::InputMap inputs;
    parameter::addInputs(inputs, probe, "probe::");
    EXPECT_EQ(inputs.size(), 18u);
    EXPECT_EQ(std::get<Quantity>(inputs.at("probe::capabilities::tx-channels")), Quantity(64));
    EXPECT_EQ(std::get<std::string>(inputs.at("probe::geometry::type")), "curved");

    probe.adapter.emplace();
    probe.adapter->type = probe::AdapterType::linear;
    probe.defaults.emplace();
    // This key is there before the probe is added, and its 7 must survive: an input already
    // present wins over the struct's field.
    parameter::InputMap full{{"probe::geometry::elements", Quantity(7)}};
    parameter::addInputs(full, probe, "probe::");
    EXPECT_EQ(full.size(), 25u);
    EXPECT_EQ(std::get<Quantity>(full.at("probe::geometry::elements")), Quantity(7));

    parameter::InputMap controls;
    // The predicate is asked by field index and decides which fields become inputs. Four remain
    // here, and the automatic gain is not among them.
    parameter::addInputs(controls, UserControlsCalc{}, "",
                         [](std::size_t index) { return index == 3 || index > 4; });
    EXPECT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls.count("autoGainEnabled"), 0u);
}

} // namespace
} // namespace qov

namespace qov {
namespace {

// No application is loaded, so the texts can come only from the fixed list of watched names.
// Values set before the collection is handed over must be read at that moment, since no change
// signal will follow for them.
TEST_F(ContextSwitching, WatchesTheFixedParameterNamesAndSeedsTheirTexts) {
    const auto& names = context->parameterNames();
    ASSERT_EQ(names.size(), 43u);
    EXPECT_EQ(names.front(), "color line density");
    EXPECT_EQ(names[11], "color map id");
    EXPECT_EQ(names.back(), "compound high scale");
    collection->get("color map id")->setValue(std::string("tdi/4.png"));
    collection->get("compound weight")->setValue(Quantity(0.5));
    context->newParameters(CollectionWrapper{collection});
    EXPECT_EQ(context->inputs().texts.at("color map id"), "tdi/4.png") << "texts seed too";
    EXPECT_EQ(context->inputs().texts.at("compound weight"), "0.5");
    // An empty wrapper ends the watching but leaves the texts as they were, so the later change to
    // 0.7 must not show.
    context->newParameters(CollectionWrapper{});
    EXPECT_EQ(context->inputs().texts.size(), 2u);
    collection->get("compound weight")->setValue(Quantity(0.7));
    EXPECT_EQ(context->inputs().texts.at("compound weight"), "0.5") << "watchers closed";
}

} // namespace
} // namespace qov

#include "ContextSwitchTest.moc"
