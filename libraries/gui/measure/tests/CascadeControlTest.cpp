/*
 * Checks which measurement is started next as groups become active, results appear on screen and
 * the exam changes. Follicle distances are offered as a list for automatic placement, while the
 * ovary's are started one by one, and only while the image is frozen. The control never moves to
 * the next instance by itself: it asks through activateGroup and goes on when setActiveGroups
 * answers. Its signals are recorded as texts, so order matters in the comparisons, and leftovers
 * must be taken before the next step.
 */
#include "gui/measure/menus/CascadeControl.h"
#include "gui/measure/tests/GroupFixtures.h"

#include <gtest/gtest.h>

namespace qov::measure {
namespace {

using namespace test;

constexpr auto bColorContext = ContextType::bColor;

struct CascadeControlTest : ::testing::Test {
    CascadeControl cascade;
    Recorder recorder;

    CascadeControlTest() {
        recorder.watch(&cascade, &CascadeControl::autoMeasurementsChanged, "auto",
                       [](const std::vector<workflow::Measurement>& list) { return labels(list); });
        // The suffix would reveal a start with points; the expected texts have none, as these
        // measurements are left to be placed by hand.
        recorder.watch(&cascade, &CascadeControl::createMeasurement, "create",
                       [](const workflow::Measurement& m, const std::vector<QPointF>& points) {
                           return m.label + (points.empty() ? "" : " with points");
                       });
        recorder.watch(&cascade, &CascadeControl::deactivateGroup, "deactivate",
                       [](const QString& tag) { return tag; });
        recorder.watch(
            &cascade, &CascadeControl::activateGroup, "activate",
            [](const exam::GroupRef& g) { return QString("%1 %2").arg(g.tag).arg(g.index); });
        cascade.setWorkflow(follicleWorkflow());
    }

    QStringList events() { return recorder.take(); }
};

// One continuous session: each step builds on the groups and screen list left by the one before,
// so the steps cannot be reordered.
TEST_F(CascadeControlTest, WalksThroughTheFollicleAndTheOvary) {
    cascade.setFrozen(true);
    EXPECT_TRUE(events().isEmpty());

    cascade.setActiveGroups(active({activeGroup("left follicle", 0, "LtF")}));
    EXPECT_EQ(events(), QStringList{"auto (D1,D2)"}) << "placed automatically, never started";

    // Results are matched by tag, group and index; these belong to instance 0, so they do not
    // count for instance 1 later.
    const ScreenMeasurement d1 = placed("distance 1", "left follicle", 0);
    const ScreenMeasurement d2 = placed("distance 2", "left follicle", 0);
    cascade.onScreenUpdated(bColorContext, {d1});
    EXPECT_EQ(events(), QStringList{"auto (D2)"}) << "the instance is still open";
    // With both distances there, the waiting list is emptied first and the instance after 0 is
    // requested second.
    cascade.onScreenUpdated(bColorContext, {d1, d2});
    EXPECT_EQ(events(), (QStringList{"auto ()", "activate left follicle 1"}));

    // The groups model answers with the new instance.
    cascade.setActiveGroups(active({activeGroup("left follicle", 1, "LtF2")}));
    EXPECT_EQ(events(), QStringList{"auto (D1,D2)"});

    // Leaving the follicle withdraws its waiting list before the first ovary measurement starts.
    cascade.setActiveGroups(active({activeGroup("left ovary", 0, "LtO")}));
    EXPECT_EQ(events(), (QStringList{"auto ()", "create L"}));
    const ScreenMeasurement length = placed("length", "left ovary", 0);
    const ScreenMeasurement height = placed("height", "left ovary", 0);
    const ScreenMeasurement width = placed("width", "left ovary", 0);
    // Each list is longer than the last by one finished measurement, which is what moves the
    // cascade from L to H to W.
    cascade.onScreenUpdated(bColorContext, {d1, d2, length});
    EXPECT_EQ(events(), QStringList{"create H"});
    cascade.onScreenUpdated(bColorContext, {d1, d2, length, height});
    EXPECT_EQ(events(), QStringList{"create W"});
    cascade.onScreenUpdated(bColorContext, {d1, d2, length, height, width});
    EXPECT_TRUE(events().isEmpty()) << "the ovary does not cascade";
}

// A start follows a screen list that gained a finished measurement. Repeating a list would
// otherwise start the same measurement twice.
TEST_F(CascadeControlTest, ScreenListsThatDoNotGrowStartNothing) {
    cascade.setFrozen(true);
    cascade.setActiveGroups(active({activeGroup("left ovary", 0)}));
    EXPECT_EQ(events(), QStringList{"create L"});
    const ScreenMeasurement length = placed("length", "left ovary", 0);
    cascade.onScreenUpdated(bColorContext, {length});
    EXPECT_EQ(events(), QStringList{"create H"});

    cascade.onScreenUpdated(bColorContext, {length});
    // The added height is marked as having no result, so it does not count as growth.
    cascade.onScreenUpdated(bColorContext, {length, placed("height", "left ovary", 0, false)});
    cascade.onScreenUpdated(bColorContext, {});
    EXPECT_TRUE(events().isEmpty()) << "unchanged, no result yet, shorter";

    // The spectrum keeps its own records.
    cascade.onScreenUpdated(ContextType::spectrum, {length});
    // The same length is new to the spectrum, whose record was still empty, so it counts as growth
    // there and H starts again.
    EXPECT_EQ(events(), QStringList{"create H"});
}

TEST_F(CascadeControlTest, TogglingAGroupActivatesItsFirstOpenInstanceOrDeactivatesIt) {
    // Instance 0 has both distances and instance 1 lacks the second, so the first open instance of
    // the follicle is 1. Nothing is stored for the ovary, which therefore opens at 0.
    cascade.examUpdated(examWith({stored("distance 1", "left follicle", 0),
                                  stored("distance 2", "left follicle", 0),
                                  stored("distance 1", "left follicle", 1)}));
    events();
    cascade.toggleGroup("left follicle");
    cascade.toggleGroup("left ovary");
    // This group offers no measurement to open an instance for, so toggling it ends in a
    // deactivation.
    cascade.toggleGroup("no measurements");
    EXPECT_EQ(events(), (QStringList{"activate left follicle 1", "activate left ovary 0",
                                     "deactivate no measurements"}));

    cascade.setActiveGroups(active({activeGroup("left ovary", 0)}));
    events();
    cascade.toggleGroup("left ovary");
    EXPECT_EQ(events(), QStringList{"deactivate left ovary"});

    // A control that was never given a workflow cannot find an instance and takes the same way
    // out. It needs its own spy because the recorder watches the fixture's control.
    CascadeControl bare;
    QSignalSpy deactivated(&bare, &CascadeControl::deactivateGroup);
    bare.toggleGroup("left ovary");
    EXPECT_EQ(deactivated.count(), 1) << "no workflow";
}

// The next measurement is remembered while the image is live and started at the freeze. Unfreezing
// keeps it, so a second freeze starts L again.
TEST_F(CascadeControlTest, FreezingStartsTheStoredNext) {
    cascade.setActiveGroups(active({activeGroup("left ovary", 0)}));
    EXPECT_TRUE(events().isEmpty()) << "not frozen";
    cascade.setFrozen(true);
    EXPECT_EQ(events(), QStringList{"create L"});
    cascade.setFrozen(false);
    EXPECT_TRUE(events().isEmpty());

    // What is on screen does not move the stored next; the exam does.
    cascade.onScreenUpdated(bColorContext, {placed("length", "left ovary", 0)});
    cascade.setFrozen(true);
    EXPECT_EQ(events(), QStringList{"create L"});
    // Once the length is stored in the exam, the remembered next becomes H. Freezing is repeated
    // without unfreezing, and H is started once.
    cascade.examUpdated(examWith({stored("length", "left ovary", 0)}));
    cascade.setFrozen(true);
    EXPECT_EQ(events(), QStringList{"create H"});

    // Clearing the active groups also clears the remembered next, so a further freeze has nothing
    // to start.
    cascade.setActiveGroups({});
    events();
    cascade.setFrozen(true);
    EXPECT_TRUE(events().isEmpty()) << "nothing stored";
}

TEST_F(CascadeControlTest, AnExamThatCompletesTheActiveGroupsDeactivatesThemInTagOrder) {
    // The right ovary is listed first but deactivated second. It goes together with the left one
    // although the exam holds nothing for it.
    cascade.setActiveGroups(active({activeGroup("right ovary", 0), activeGroup("left ovary", 0)}));
    events();
    const exam::Measurement width = stored("width", "left ovary", 0);
    exam::Measurement untagged = stored("x", "left ovary", 0);
    untagged.tag = boost::none;
    const std::vector<exam::Measurement> done{stored("length", "left ovary", 0),
                                              stored("height", "left ovary", 0), width};

    // The width is present but its id is in the trashed list, so one measurement of the left ovary
    // still counts as open.
    cascade.examUpdated(examWith(done, {width.id}));
    EXPECT_TRUE(events().isEmpty()) << "a trashed measurement is not done";

    cascade.examUpdated(examWith(done));
    EXPECT_EQ(events(), (QStringList{"deactivate left ovary", "deactivate right ovary"}));

    // A measurement without a tag cannot be matched to the workflow. Adding it leaves the records
    // equal, so the deactivation is not asked for a second time.
    auto withUntagged = done;
    withUntagged.push_back(untagged);
    cascade.examUpdated(examWith(withUntagged));
    EXPECT_TRUE(events().isEmpty()) << "the records did not change";

    cascade.setActiveGroups(active({activeGroup("left follicle", 0)}));
    events();
    // A missing exam is accepted. The follicle distances still wait for automatic placement, and
    // that keeps the group active.
    cascade.examUpdated(nullptr);
    EXPECT_TRUE(events().isEmpty()) << "measurements wait for a placement";
}

TEST_F(CascadeControlTest, TheSameActiveGroupsAgainChangeNothing) {
    cascade.setFrozen(true);
    const auto ovary = active({activeGroup("left ovary", 0, "LtO")});
    cascade.setActiveGroups(ovary);
    EXPECT_EQ(events(), QStringList{"create L"});
    cascade.setActiveGroups(ovary);
    EXPECT_TRUE(events().isEmpty());
    // Tag and index are the same, but a changed name makes the groups unequal, and that is enough
    // to start L again.
    cascade.setActiveGroups(active({activeGroup("left ovary", 0, "renamed")}));
    EXPECT_EQ(events(), QStringList{"create L"});
}

} // namespace
} // namespace qov::measure
