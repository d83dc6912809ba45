// Every shipped application, for every scanner model it names, wired as the scanning session
// wires it: the loader, the background parser over the embedded presets and the context
// switch over the main parameter context. Each selection of the control must evaluate into a
// set the scanner can take, with no error.

#include "gui/scanning/BlockSequences.h"
#include "gui/scanning/ContextSwitch.h"

#include "core/parameter/Collection.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"
#include "gui/application/Catalogue.h"
#include "gui/parameter/ParameterProvider.h"
#include "gui/workflow/DoParse.h"
#include "gui/workflow/Loader.h"
#include "resources/Resources.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace qov {
namespace {

/// The models an application names, in its probe list or in a control's.
std::set<QString> modelsOf(const Application& application) {
    std::set<QString> models;
    for (const auto& probe : application.probes) {
        models.insert(probe.model);
    }
    for (const auto& control : application.control) {
        models.insert(control.probeModels.begin(), control.probeModels.end());
    }
    return models;
}

TEST(ShippedApplications, EverySelectionForEveryModelEvaluatesIntoASetWithoutError) {
    resources::initialise();
    QObject target;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    ParameterProvider provider(QSizeF(640, 480), queue);
    provider.setContexts({parameter::ContextInfo{parameter::Context::main, {}}});
    const auto collection = provider.buildContext(parameter::Context::main)->wrapper().collection;
    // The user's automatic gain, which no preset holds.
    collection->get("autoGainEnabled")->setValue(false);

    workflow::Loader loader;
    workflow::DoParse parse(queue);
    ContextSwitch context(false, queue);
    ControlPtr control;
    std::size_t delivered = 0;
    QObject::connect(
        &loader, &workflow::Loader::controlLoaded,
        [&](const ControlPtr& loaded, const StreamsPtr& streams, const QString& model) {
            control = loaded;
            delivered = 0;
            context.loaded(loaded, streams, model);
            parse.loaded(loaded, streams, model);
        });
    const auto count = [&delivered] { ++delivered; };
    QObject::connect(&parse, &workflow::DoParse::newSequences, &context,
                     &ContextSwitch::newSequences);
    QObject::connect(&parse, &workflow::DoParse::newBlocks, &context, &ContextSwitch::newBlocks);
    QObject::connect(&parse, &workflow::DoParse::newSequences, count);
    QObject::connect(&parse, &workflow::DoParse::newBlocks, count);
    const auto feed = feedBlockSequences(context, queue);
    context.newParameters(CollectionWrapper{collection});
    QSignalSpy errors(&context, &ContextSwitch::onError);
    const test::LogRecords logged(log::Level::error);

    std::set<std::string> run;
    for (const QString& id : application::all()) {
        for (const QString& model : modelsOf(application::find(id))) {
            const std::string name = id.toStdString() + " for " + model.toStdString();
            SCOPED_TRACE(name);
            control.reset();
            auto workflow = std::make_shared<workflow::Workflow>();
            workflow->application = id;
            loader.loadApplication(workflow, model, QStringLiteral("SN-1"));
            ASSERT_TRUE(control) << "no control loaded";
            ASSERT_TRUE(test::processUntil(
                [&] { return delivered >= control->scripts.size() || !logged.texts().empty(); }));
            for (std::size_t i = 0; i < control->scripts.size(); ++i) {
                SCOPED_TRACE("selection " + std::to_string(i));
                const auto& selection = control->scripts[i];
                // The user moves the control into the selection's range.
                const double value = (selection.from + selection.to) / 2;
                collection->get(control->id)->setValue(Quantity(value, control->units));
                test::drainEvents();
                EXPECT_EQ(context.current(), i);
                const auto& [script, sequences, probe, blocks, controls, texts] =
                    context.scriptOutput().last();
                std::ignore = blocks;
                EXPECT_TRUE(script && sequences && probe && controls && texts)
                    << "the selection yields no set the scanner takes";
                EXPECT_TRUE(controls && controls->targetDepth == value)
                    << "the set is not the selection's";
                EXPECT_EQ(errors.count(), 0) << errors.value(0).value(0).toString().toStdString();
                EXPECT_EQ(logged.texts(), std::vector<std::string>{});
                if (HasFailure()) {
                    return;
                }
            }
            run.insert(name);
        }
    }
    // The sample content names both made-up arrays; the curved one runs in several.
    EXPECT_TRUE(run.count("sample for C3") && run.count("sample for L7") &&
                run.count("sampleLinear for C3") && run.count("sample_hfr for C3"));
}

} // namespace
} // namespace qov
