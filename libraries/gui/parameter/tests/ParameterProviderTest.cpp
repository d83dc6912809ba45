/*
 * Drives a ParameterProvider from its context entries, through the collections it builds, to the
 * listeners and watchers that use them. Building a context replaces the collection in its holder
 * and hands listeners a new wrapper, while a write to a parameter queues an update that runs only
 * once the event loop turns. The tests therefore write first, then call processUntil or
 * drainEvents, and read counters or results last. Errors thrown by listeners and updates are
 * expected in the log, whereas those from building a context reach the caller.
 */
#include "gui/parameter/ParameterProvider.h"
#include "core/parameter/TransformFactory.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/EventLoop.h"
#include "gui/parameter/RectControl.h"
#include "gui/parameter/ScanConvertNotify.h"
#include "gui/parameter/Watchers.h"
#include "gui/parameter/tests/Support.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov {
namespace {

using parameter::Context;
using parameter::ContextQt;
using parameter::ContextTransform;
using parameter::test::ErrorLog;

// Keeps a copy of every wrapper in order of arrival, so an index tells which delivery is meant.
// The slot's argument type is spelled with its namespace because moc records signatures as
// written.
class Listener : public QObject {
    Q_OBJECT
public:
    std::vector<CollectionWrapper> received;

public slots:
    void newParameters(const qov::CollectionWrapper& wrapper) { received.push_back(wrapper); }
};

/// Counts its evaluations and, on the one numbered `writeAt`, writes the parameter it reads.
class Echo : public parameter::Notifier {
public:
    explicit Echo(int writeAt_ = 0) : writeAt(writeAt_) {}
    void bind(const parameter::ValueReader&, const parameter::ValueWriter& output) override {
        writer = output;
    }
    void update(const parameter::ValueReader&, bool) override {}
    std::vector<std::string> inputs() const override { return {"a"}; }
    std::vector<std::string> outputs() const override { return {"a"}; }
    void evaluate() override {
        // The count is raised before the comparison, so the default of 0 never matches and such an
        // Echo only counts. With 2, the evaluation made by linking passes quietly and the first
        // queued update writes.
        if (++count == writeAt) {
            writer("a", Quantity(99.0), parameter::ChangingUnits::Disallow);
        }
    }
    int writeAt;
    int count = 0;
    parameter::ValueWriter writer;
};

struct ProviderFixture {
    // Passing false leaves the provider without any context entries, for tests in which a missing
    // entry matters.
    explicit ProviderFixture(bool withDefaults = true) {
        if (withDefaults) {
            provider.setContexts(parameter::defaultContexts());
        }
    }

    // The order of these members matters: the queue is created on the target and the provider
    // takes the queue, and destruction runs the other way round, provider first.
    QObject target;
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    ParameterProvider provider{QSizeF(640, 480), queue};
};

TEST(ParameterProvider, ListenersGetTheCurrentAndEveryLaterCollection) {
    ProviderFixture f;
    Listener early;
    f.provider.newListener(ContextQt::Main, &early);
    // No event loop runs between registering and this check, so the delivery happens inside
    // newListener. Before the first build the wrapper arrives with a null collection.
    ASSERT_EQ(early.received.size(), 1u);
    EXPECT_FALSE(early.received[0].collection);

    CollectionHolder* first = f.provider.buildContext(Context::main);
    CollectionHolder* second = f.provider.buildContext(Context::main);
    // Rebuilding keeps the holder and changes only the collection inside it, so a holder pointer
    // stays usable across builds while a collection pointer taken earlier is no longer the current
    // one.
    EXPECT_EQ(first, second);
    ASSERT_EQ(early.received.size(), 3u);
    EXPECT_TRUE(early.received[1].collection);
    EXPECT_EQ(early.received[2].collection.get(), f.provider.collection(Context::main));
    EXPECT_NE(early.received[1].collection, early.received[2].collection);

    Listener late;
    f.provider.newListener(ContextQt::Main, &late);
    ASSERT_EQ(late.received.size(), 1u);
    EXPECT_EQ(late.received[0].collection, early.received[2].collection);

    // Neither of these contexts was built here: holder() answers for them all the same, and the
    // view port depends on the context's entry.
    EXPECT_TRUE(f.provider.holder(Context::listen)->hasViewPort());
    EXPECT_FALSE(f.provider.holder(Context::reviewVideo)->hasViewPort());
}

class FailingListener : public QObject {
    Q_OBJECT
public slots:
    void newParameters(const qov::CollectionWrapper&) { throw std::runtime_error("no room"); }
};

TEST(ParameterProvider, AFailingListenerIsLogged) {
    ProviderFixture f;
    FailingListener listener;
    ErrorLog errors;
    // The throw happens during the first delivery, inside newListener, so the log has to be
    // connected before this call.
    EXPECT_NO_THROW(f.provider.newListener(ContextQt::Listen, &listener));
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("no room"), std::string::npos);
}

TEST(ParameterProvider, ContextsComeFromTheLatestEntry) {
    ProviderFixture f;
    using parameter::ContextInfo;
    using parameter::TransformInfo;
    // Two entries for the same context: the second replaces the first instead of adding its
    // transform. Finding "sampling rate" but no "start line" proves it.
    f.provider.setContexts(
        {ContextInfo{Context::listen, {TransformInfo{ContextTransform::metricsToRoi, {}}}},
         ContextInfo{Context::listen,
                     {TransformInfo{ContextTransform::decimationToSamplingRate, {}}}}});
    f.provider.buildContext(Context::listen);
    const parameter::Collection* c = f.provider.collection(Context::listen);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->find("sampling rate"));
    EXPECT_FALSE(c->find("start line"));
}

TEST(ParameterProvider, FailedBuildsHandNothingOver) {
    ProviderFixture f(false);
    f.provider.setContexts({parameter::ContextInfo{Context::main, {}}});
    Listener listener;
    // Registering yields the one wrapper with no collection; the size must still be 1 after each
    // failed build below.
    f.provider.newListener(ContextQt::Listen, &listener);

    // Only entries for main and listen: review video has none.
    f.provider.setContexts({parameter::ContextInfo{
        Context::listen, {parameter::TransformInfo{static_cast<ContextTransform>(7), {}}}}});
    EXPECT_EQ(test::errorOf([&] { f.provider.buildContext(Context::reviewVideo); }),
              "Error: attempt to create context missing base definition ('review video'");
    EXPECT_EQ(test::errorOf([&] { f.provider.buildContext(Context::listen); }),
              "Unrecognized ContextTransform: 7");
    EXPECT_EQ(f.provider.collection(Context::listen), nullptr);
    EXPECT_EQ(listener.received.size(), 1u);

    // Replaces the entry holding the unknown transform 7, so the next build gets as far as
    // counting prefixes: three are given where this transform takes two.
    f.provider.setContexts({parameter::ContextInfo{
        Context::listen,
        {parameter::TransformInfo{ContextTransform::metricsToRoi, {"a ", "b ", "c "}}}}});
    EXPECT_EQ(test::errorOf([&] { f.provider.buildContext(Context::listen); }),
              "Transform provides 3 prefixes rather than the expected 2");
    EXPECT_EQ(listener.received.size(), 1u);
}

TEST(ParameterProvider, UnknownContextNumbersAreIgnored) {
    ProviderFixture f;
    Listener listener;
    // The number 5 matches no context. The listener does not even get the initial empty wrapper,
    // and no holder is created for it.
    f.provider.newListener(static_cast<ContextQt::Enum>(5), &listener);
    EXPECT_TRUE(listener.received.empty());
    EXPECT_TRUE(f.provider.findChildren<CollectionHolder*>().isEmpty());
}

TEST(ParameterProvider, ChangesAreBatchedIntoOneUpdatePerAssignments) {
    ProviderFixture f;
    f.provider.buildContext(Context::main);
    const auto collection = f.provider.holder(Context::main)->wrapper().collection;
    // Expected evaluations: the first on linking, the second for the ten writes together, which
    // writes 99 over the 9 left by the loop, and the third caused by that change. The third writes
    // nothing, so the count stays at 3.
    const auto echo = std::make_shared<Echo>(2);
    parameter::Watchers watchers;
    watchers.addNotifier(echo);
    watchers.link(collection);
    ASSERT_EQ(echo->count, 1);

    for (int i = 0; i < 10; ++i) {
        collection->parameter("a")->setValue(Quantity(i));
    }
    EXPECT_EQ(echo->count, 1) << "nothing runs before the queue does";
    // The update writes "a" itself: one more task follows, then the chain ends.
    ASSERT_TRUE(test::processUntil([&] { return echo->count == 3; }));
    test::drainEvents();
    EXPECT_EQ(echo->count, 3);

    // Assignments gone before their task runs: skipped.
    collection->parameter("a")->setValue(Quantity(1.0));
    // Collections pass their updater a weak pointer to the assignments, so unlinking between the
    // write and the drain leaves the waiting task with nothing to evaluate.
    watchers.link(nullptr);
    test::drainEvents();
    EXPECT_EQ(echo->count, 3);

    // A wrapped notifier outlives the holder that dropped it.
    std::function<void()> call;
    {
        parameter::Watchers dropped;
        call = dropped.addProducer(std::make_shared<Echo>());
    }
    // The Watchers object is gone by now, so the returned function must itself keep the notifier
    // alive. There is nothing to compare: the test passes if the call completes.
    call();
}

TEST(ParameterProvider, AFailingUpdateIsLoggedAndTheOthersRun) {
    ProviderFixture f;
    f.provider.buildContext(Context::main);
    const auto collection = f.provider.holder(Context::main)->wrapper().collection;
    const auto failing = std::make_shared<Echo>(2);
    const auto counting = std::make_shared<Echo>();
    // Two separate links on one collection, so that one write wakes both and the failure of one
    // can be told apart from the other's run.
    parameter::Watchers first;
    parameter::Watchers second;
    first.addNotifier(failing);
    second.addNotifier(counting);
    first.link(collection);
    second.link(collection);
    // Replaced only after linking, because bind stores a writer of its own and would overwrite
    // this one. The throw comes at the second evaluation, after the count was raised, hence a
    // count of 2 below.
    failing->writer = [](const std::string&, const parameter::ValueVariant&,
                         parameter::ChangingUnits) { throw std::runtime_error("broken"); };

    ErrorLog errors;
    collection->parameter("a")->setValue(Quantity(5.0));
    ASSERT_TRUE(test::processUntil([&] { return counting->count == 2; }));
    EXPECT_EQ(failing->count, 2);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("broken"), std::string::npos);
}

TEST(ParameterProvider, TheRoadFromRectangleToScanConversion) {
    ProviderFixture f;
    CollectionHolder* holder = f.provider.buildContext(Context::main);
    const auto collection = holder->wrapper().collection;
    parameter::test::setViewInputs(*collection);
    holder->newBColorInfo(ProbeWrapper(parameter::test::bMap(), parameter::test::linearProbe()));
    test::drainEvents();

    parameter::Watchers ui;
    parameter::RectControl rect(ui, "b/color ");
    parameter::ScanConvertNotify scanConvert(ui);
    ui.link(collection);
    test::drainEvents();

    rect.setRect(QRectF(-0.5, 1.5, 10.4, 2.5)); // 10 × 3 pixels
    // The span 0.3 × 38400 µm around the image centre at 4110.875 µm, in 3 pixel rows.
    const ScanConvert expected{3840.0, -19200.0, 4110.875 - 5760.0};
    ASSERT_TRUE(test::processUntil([&] { return scanConvert.scanConvert() == expected; }));
    // Unchanged writes wake nobody: the chain ends and the queue runs dry.
    QSignalSpy changed(&scanConvert, &parameter::ScanConvertNotify::scanConvertChanged);
    // A drain may run tasks that queue further ones, so several rounds are made. The spy was
    // attached after the expected result arrived, and any signal it sees would come from a chain
    // that keeps going.
    for (int i = 0; i < 5; ++i) {
        test::drainEvents();
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_DOUBLE_EQ(parameter::test::CountingCollection{collection}.number("bottom"),
                     4110.875 + 5760.0);

    // A value of the wrong kind breaks the view port's update only: it is logged, and the
    // scan conversion still follows the rectangle.
    ErrorLog errors;
    collection->parameter("zoom")->reset();
    collection->parameter("zoom")->setValue(std::string("big"));
    // Twenty columns of 3840 µm span 76800 µm, half of which is the origin awaited below. The
    // pixel size is still the one worked out before the zoom became a text.
    rect.setRect(0, 0, 20, 3);
    ASSERT_TRUE(test::processUntil([&] { return scanConvert.scanConvert().originX == -38400.0; }));
    EXPECT_EQ(scanConvert.scanConvert().pixelSize, 3840.0);
    EXPECT_FALSE(errors.lines.empty());
}

} // namespace
} // namespace qov

#include "ParameterProviderTest.moc"
