// The core update controller fed by the context switch, over the simulated scanner.

#include "gui/scanning/ContextSwitch.h"
#include "gui/scanning/CoreUpdate.h"

#include "DepthApplication.h"
#include "core/facade/Core.h"
#include "core/localdriver/CreateLocal.h"
#include "core/parameter/Collection.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

class Flags : public QObject {
    Q_OBJECT
signals:
    void stateChanged(Qt::ApplicationState state);
    void upToDateChanged(bool upToDate);
    void optimizationChanged(qov::connectivity::Optimization optimization);
};

Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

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
    CoreUpdate update({}, state, &core, queue, upToDate, optimization, nullptr,
                      std::chrono::milliseconds(10));
    std::vector<std::string> errors;
    QObject::connect(&update, &CoreUpdate::onError,
                     [&](const std::string& text) { errors.push_back(text); });

    ContextSwitch context(false, queue);
    context.scriptOutput().signal().connect(
        [&](const auto& script, const auto& sequences, const auto& probe, const auto&,
            const auto& controls,
            const auto& texts) { update.setScripts(script, sequences, probe, controls, texts); });
    const auto collection =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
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
    EXPECT_FALSE(update.probeReady().get());
}

} // namespace
} // namespace qov

#include "CoreUpdateLocalTest.moc"
