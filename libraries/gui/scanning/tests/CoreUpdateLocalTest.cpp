// The core update controller fed by the context switch: over the simulated scanner, and over
// a scanner that records its commands, through presets that cannot be loaded and changes of
// application.

#include "gui/scanning/ContextSwitch.h"
#include "gui/scanning/CoreUpdate.h"

#include "DepthApplication.h"
#include "SessionCore.h"
#include "core/facade/Core.h"
#include "core/localdriver/CreateLocal.h"
#include "core/parameter/Collection.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"
#include "gui/parameter/ProducerFactories.h"
#include "gui/parameter/Watchers.h"

#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

// Carries the change signals that the properties below are bound to; the values themselves live in
// the properties.
class Flags : public QObject {
    Q_OBJECT
signals:
    void stateChanged(Qt::ApplicationState state);
    void upToDateChanged(bool upToDate);
    void optimizationChanged(qov::connectivity::Optimization optimization);
};

// The core requires a function for frame sizes, and an empty size will do because no frame is
// examined here.
Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

// Joins the context switch to a real core over the simulated driver, which refuses uploads. That
// is enough to show that a set travels from the parsed preset to the driver, and that a refusal is
// reported and the upload attempted again.
TEST(CoreUpdateOnTheSimulatedScanner, TheContextSwitchsScriptSetIsUploadedAndItsRefusalRetried) {
    QObject target;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    QTemporaryDir directory;
    Core core(driver::createLocal(
                  directory.path().toStdString(),
                  [](const std::uint8_t*, int, int, int, CompressionType) { return DataBlock(); }),
              &noFrameSize);
    Flags flags;
    const PropertyQt<Qt::ApplicationState> state(&flags, &Flags::stateChanged,
                                                 Qt::ApplicationActive);
    const PropertyQt<bool> upToDate(&flags, &Flags::upToDateChanged, true);
    const PropertyQt<connectivity::Optimization> optimization(&flags, &Flags::optimizationChanged,
                                                              connectivity::Optimization::nextBand);
    // Ten milliseconds is passed here, where Session below keeps the default, because this test
    // waits for a repeated attempt.
    CoreUpdate update({}, state, &core, queue, upToDate, optimization, nullptr,
                      std::chrono::milliseconds(10));
    std::vector<std::string> errors;
    QObject::connect(&update, &CoreUpdate::onError,
                     [&](const std::string& text) { errors.push_back(text); });

    // Declared after the update controller and so destroyed before it, which matters because the
    // listener below holds a reference to that controller.
    ContextSwitch context(false, queue);
    // Blocks are the fourth of the six records and are left out, as the controller takes the other
    // five.
    context.scriptOutput().signal().connect(
        [&](const auto& script, const auto& sequences, const auto& probe, const auto&,
            const auto& controls,
            const auto& texts) { update.setScripts(script, sequences, probe, controls, texts); });
    const auto collection =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    // The order counts: collection first, then the application, whose depth of 15 makes entry 2
    // current, and then the records for that same entry.
    context.newParameters(CollectionWrapper{collection});
    context.loaded(test::depthControl(15), nullptr, "L7");
    auto definitions = std::make_shared<parameter::Definitions>();
    definitions->params = {{"enddepth", "5 cm"}, {"autoGainEnabled", "false"}};
    context.newSequences(
        2,
        std::make_shared<const sequence::ScriptProducer>(sequence::parseScript(test::scriptText)),
        std::make_shared<const meta::Producer<sequence::Sequences>>(
            sequence::parseSequences(YAML::Load(test::sequencesText))),
        std::make_shared<const Probe>(), definitions);

    // The simulated driver answers every upload "Not supported": reported, then tried again.
    ASSERT_TRUE(test::processUntil([&] { return errors.size() >= 2; }));
    EXPECT_EQ(errors.front(), "Failed to load scripts: Operation failed (Not supported)");
    // Readiness follows a successful upload, so it must still be false after two refusals.
    EXPECT_FALSE(update.probeReady().get());
}

using Calls = std::vector<std::string>;

// The same kind of preset in block form. Its frame depth is an equation on "enddepth", so a bad
// value in the definitions touches this form as well.
const char* const blocksText = R"(
frames:
  b: {start: 0 cm, end: "{enddepth}", lines: 128, decim: 2, decimLPFID: 0, output: IQ,
      tgc: b, start element: 0, end element: 127, start angle: 0 degrees, end angle: 0 degrees,
      focus: [{focusdepth: 15 mm, tx: b, rx: b}], acoustic mode: b}
blocks:
  center: {angle: 0 degrees, frame: b}
)";

// Chooses whether a preset is delivered through newSequences or newBlocks, so both ways in face
// the same bad presets.
enum class Form { sequences, blocks };

/// The context switch's script output uploaded by the core update to a scanner that records
/// its commands, as the scanning session wires them; the collection's flip is followed as
/// the capture model follows it.
struct Session {
    Session() {
        queue = FunctionQueue::create(&target);
        update = std::make_unique<CoreUpdate>(CoreUpdate::AskUser(), state, scanner.core.get(),
                                              queue, upToDate, optimization);
        context = std::make_unique<ContextSwitch>(false, queue);
        // The update controller has to exist before this connection, since an emission goes
        // straight into it.
        link = context->scriptOutput().signal().connect(
            [this](const auto& script, const auto& sequences, const auto& probe, const auto&,
                   const auto& controls, const auto& texts) {
                update->setScripts(script, sequences, probe, controls, texts);
            });
        // Linked before any preset is loaded, so a flip name that a preset sets is followed from
        // the start.
        flip.addNotifier(parameter::makeFlipProducer([] { return Flip::none; },
                                                     [](const boost::optional<Flip>&) {}));
        flip.link(collection);
        // The user's automatic gain, which no preset holds.
        collection->get("autoGainEnabled")->setValue(false);
        context->newParameters(CollectionWrapper{collection});
    }

    /// Delivers the selection's records as the parser does.
    void fill(std::size_t index, Form form, const parameter::Definitions& definitions) {
        const auto script = std::make_shared<const sequence::ScriptProducer>(
            sequence::parseScript(test::scriptText));
        // The caller's definitions are copied, so a test can go on changing its own without
        // touching what the context was given.
        const auto defined = std::make_shared<const parameter::Definitions>(definitions);
        const auto probe = std::make_shared<const Probe>();
        if (form == Form::sequences) {
            context->newSequences(index, script,
                                  std::make_shared<const meta::Producer<sequence::Sequences>>(
                                      sequence::parseSequences(YAML::Load(test::sequencesText))),
                                  probe, defined);
        } else {
            context->newBlocks(index, script,
                               std::make_shared<const meta::Producer<sequence::Blocks>>(
                                   sequence::parseBlocks(blocksText)),
                               probe, defined);
        }
    }

    /// A good application: loaded, its current selection delivered, and the commands it
    /// brought to the scanner.
    Calls loadGoodApplication() {
        // A depth of 15 makes entry 2 current, the entry filled next; records for another entry
        // would not be evaluated.
        context->loaded(test::depthControl(15), nullptr, "L7");
        fill(2, Form::sequences, good());
        EXPECT_TRUE(test::processUntil([this] { return update->probeReady().get(); }));
        // Readiness can be signalled while further commands are still queued. Draining the events
        // first makes sure that the list read next also holds what follows the upload.
        test::drainEvents();
        const Calls calls = scanner.callsSoFar();
        // Cleared after the copy is taken, so the next look at the scanner shows only commands
        // given from here on.
        scanner.driver->clearCalls();
        return calls;
    }

    static parameter::Definitions good() {
        parameter::Definitions definitions;
        definitions.params = {{"enddepth", "5 cm"}, {"autoGainEnabled", "false"}};
        return definitions;
    }

    // The order of the members carries the lifetimes. The connection is declared last and so is
    // cut first, then the context goes, and later the update controller, which holds a plain
    // pointer into the scanner declared just before it.
    QObject target;
    std::shared_ptr<FunctionQueue> queue;
    Flags flags;
    const PropertyQt<Qt::ApplicationState> state{&flags, &Flags::stateChanged,
                                                 Qt::ApplicationActive};
    // Not const like its neighbours, because a test switches it off and on to imitate a lost link.
    PropertyQt<bool> upToDate{&flags, &Flags::upToDateChanged, true};
    const PropertyQt<connectivity::Optimization> optimization{&flags, &Flags::optimizationChanged,
                                                              connectivity::Optimization::nextBand};
    test::SessionCore scanner;
    std::unique_ptr<CoreUpdate> update;
    const std::shared_ptr<parameter::Collection> collection =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    parameter::Watchers flip;
    std::unique_ptr<ContextSwitch> context;
    boost::signals2::scoped_connection link;
};

bool anyHolds(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

// Each preset is a good one with a single thing spoiled. The spoiled one must be reported by name,
// send nothing to the scanner, and leave the session able to load the next application.
TEST(PresetsThatCannotBeLoaded, AreReportedByNameUploadNothingAndTheNextApplicationImages) {
    struct Bad {
        const char* what;
        std::map<std::string, std::string> params;
        std::vector<parameter::Info> definitions;
        std::string error;
    };
    // The error texts are fragments to be found in the report. In the circular case "target depth"
    // is computed from "enddepth", which itself follows the depth control, so the equation leads
    // back to itself.
    const Bad presets[] = {
        {"a definition without a value",
         {},
         {{"color gain", "Colour gain", UnitType::dB, -20.0, 20.0, 1.0}},
         "Parameter info for 'color gain' was given but no value"},
        {"a value that does not parse",
         {{"focus depth", "{enddepth} *"}},
         {},
         "Cannot set 'focus depth' to '{enddepth} *'"},
        {"a value with an unknown unit",
         {{"focus depth", "{enddepth} + 2 furlongs"}},
         {},
         "Cannot set 'focus depth' to '{enddepth} + 2 furlongs'"},
        {"a value of another kind than the parameter holds",
         {{"autoGainEnabled", "1 dB"}},
         {},
         "Cannot set 'autoGainEnabled' to '1 dB'"},
        {"a control value in a unit that does not convert",
         {{"target depth", "4 dB"}},
         {},
         "Cannot set 'target depth' to '4 dB'"},
        {"a probe field in a unit that does not convert",
         {{"probe::geometry::pitch", "3 dB"}},
         {},
         "Cannot set 'probe::geometry::pitch'"},
        {"a circular equation",
         {{"target depth", "{enddepth} * 2"}},
         {},
         "Circular equation for parameter"},
        {"an unknown flip name",
         {{"b/color flip", "sideways"}},
         {},
         "Unrecognized Flip: 'sideways'"},
    };
    // Eight presets in two forms make sixteen runs, each with a new Session, so neither collection
    // values nor recorded commands carry over from one to the next.
    for (const Form form : {Form::sequences, Form::blocks}) {
        for (const Bad& bad : presets) {
            SCOPED_TRACE(std::string(bad.what) +
                         (form == Form::sequences ? " (sequences)" : " (blocks)"));
            Session session;
            ASSERT_EQ(session.loadGoodApplication(), (Calls{"upload", "allowed 1", "run"}));

            // Another application, whose current selection's preset cannot be loaded.
            auto control = std::make_shared<application::Control>(*test::depthControl(15));
            control->scripts[2].script = {"sample/base"};
            control->scripts[2].sequences = {"bad/sequences"};
            control->scripts[2].parameters = {"bad/preset", "sample/common"};
            session.context->loaded(control, nullptr, "L7");
            parameter::Definitions preset = Session::good();
            for (const auto& [name, text] : bad.params) {
                // Overwrites a value of the good preset where the name is already there: "1 dB"
                // takes the place of "false" for the automatic gain. Inserting without overwriting
                // would leave that preset good and the case without meaning.
                preset.params[name] = text;
            }
            preset.definitions = bad.definitions;
            QSignalSpy errors(session.context.get(), &ContextSwitch::onError);
            const test::LogRecords logged(log::Level::error);
            // Delivered from a posted event, as the parser delivers: nothing may throw out.
            EXPECT_NO_THROW(session.fill(2, form, preset));
            // No events are processed between the delivery and this check. Loading a preset's
            // definitions fails within the call itself, unlike an evaluation, whose errors come
            // with a posted event.
            ASSERT_EQ(errors.count(), 1);
            const std::string reported = errors.at(0).at(0).toString().toStdString();
            EXPECT_NE(reported.find(bad.error), std::string::npos) << reported;
            // The log line names the preset by control, entry and files and ends with the very
            // text that was signalled, so the two reports cannot drift apart.
            EXPECT_TRUE(anyHolds(
                logged.texts(), "Unable to load the preset 'target depth' 2 (script sample/base; "
                                "sequences bad/sequences; parameters bad/preset, sample/common): " +
                                    reported))
                << ::testing::PrintToString(logged.texts());

            // Held: changes of what the last selection's equations read bring no set (the
            // first evaluation after a load would end at the blocks output).
            for (const double gain : {3.0, 4.0}) {
                session.collection->get("top gain")->setValue(Quantity(gain, UnitType::dB));
                test::drainEvents();
            }
            // The last application's set stopped when the other application loaded.
            EXPECT_EQ(session.scanner.callsSoFar(), Calls{"stop"});
            EXPECT_FALSE(session.update->probeReady().get());
            // Removes the "stop" just checked, so that the next list can be compared with the full
            // sequence of a fresh start.
            session.scanner.driver->clearCalls();

            // The program goes on: the next good application images.
            EXPECT_EQ(session.loadGoodApplication(), (Calls{"upload", "allowed 1", "run"}));
            EXPECT_TRUE(session.update->probeReady().get());
            EXPECT_EQ(session.update->runState(), 1);
        }
    }
}

// Loading an application emits empty records at once, and the controller must take them as an
// order to stop and to forget its set. Waiting for the new presets would leave the old set ready
// to be sent again.
TEST(AChangeOfApplication, WithdrawsTheLastSetSoThatAReconnectUploadsNothing) {
    Session session;
    ASSERT_EQ(session.loadGoodApplication(), (Calls{"upload", "allowed 1", "run"}));
    // Another application for the same scanner, whose presets never arrive.
    session.context->loaded(test::depthControl(8), nullptr, "L7");
    // Runs what the withdrawal has queued, so that the "stop" is on record before the commands are
    // read.
    test::drainEvents();
    EXPECT_FALSE(session.update->probeReady().get());
    // The scanner does not go on imaging the set the screen no longer shows.
    EXPECT_EQ(session.scanner.callsSoFar(), Calls{"stop"});
    session.scanner.driver->clearCalls();
    // The link drops and comes back.
    session.upToDate.set(false);
    session.upToDate.set(true);
    test::drainEvents();
    EXPECT_EQ(session.scanner.callsSoFar(), Calls{}) << "the last application's set went again";
}

} // namespace
} // namespace qov

#include "CoreUpdateLocalTest.moc"
