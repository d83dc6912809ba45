// The group cascade wired to the groups model that keeps the active instance, and to the
// automatic placement, as the application wires them.

#include "gui/measure/menus/AutoMeasurements.h"
#include "gui/measure/menus/CascadeControl.h"
#include "gui/measure/tests/GroupFixtures.h"
#include "gui/workflowmodels/entry/GroupsModel.h"

#include <gtest/gtest.h>

namespace qov::measure {
namespace {

using namespace test;

// Stands in for the application: the models, their connections and a screen that fills as
// measurements are requested. All objects live on the test thread, so the signals run as direct
// calls and a whole cascade has finished when the call that began it returns.
struct Wiring {
    GroupsModel groups;
    CascadeControl cascade;
    AutoMeasurements automatic;
    std::vector<ScreenMeasurement> screen;
    QStringList created;

    Wiring() {
        QObject::connect(&cascade, &CascadeControl::activateGroup, &groups,
                         &GroupsModel::activateGroup);
        QObject::connect(&cascade, &CascadeControl::deactivateGroup, &groups,
                         &GroupsModel::deactivateGroup);
        QObject::connect(&automatic, &AutoMeasurements::deactivateGroup, &groups,
                         &GroupsModel::deactivateGroup);
        // The cascade is served first, so any new list it emits has reached the automatic
        // placement before that learns the active groups.
        QObject::connect(&groups, &GroupsModel::activeGroupsChanged, &cascade,
                         [this](const ActiveGroups& active) {
                             cascade.setActiveGroups(active);
                             automatic.setActiveGroups(active);
                         });
        QObject::connect(&cascade, &CascadeControl::autoMeasurementsChanged, &automatic,
                         &AutoMeasurements::onAutoMeasurementsChanged);
        // The measurement tools place what they are asked for; its result arrives at once.
        const auto place = [this](const workflow::Measurement& m, const std::vector<QPointF>&) {
            // Recorded before the screen is updated, since the update below can request the next
            // measurement and re-enter this function; the order in created would be reversed
            // otherwise.
            created << m.label;
            // Needs a measurement with both a tag and a group, and the group must be active, as at
            // throws otherwise. The reference is last used before the screen update, which may
            // move the active instance on.
            const exam::Group& group = groups.activeGroups().at(*m.group);
            screen.push_back(
                placed(m.tag->toUtf8().constData(), group.tag.toUtf8().constData(), group.index));
            cascade.onScreenUpdated(ContextType::bColor, screen);
        };
        QObject::connect(&automatic, &AutoMeasurements::createMeasurement, &cascade, place);
        QObject::connect(&cascade, &CascadeControl::createMeasurement, &cascade, place);

        const workflow::WorkflowPtr workflow = follicleWorkflow();
        groups.setWorkflow(workflow);
        cascade.setWorkflow(workflow);
        // The same reference as in axes, without which the axes would be taken for another image
        // and ignored.
        automatic.newImage(images({{1, 100}}));
    }

    void axes() {
        automatic.onMajorAxesCalculated(QUuid(),
                                        std::make_shared<const ImageRefs>(ImageRefs{{1, 100}}),
                                        QLineF(0, 0, 4, 0), QLineF(2, -1, 2, 1));
    }
};

TEST(CascadeWithGroups, FolliclesArePlacedInstanceAfterInstanceFromAxes) {
    Wiring app;
    // Toggling reaches the groups model through the cascade, and its answer comes back to both
    // receivers, so the label is already complete in the next lines.
    app.cascade.toggleGroup("left follicle");
    ASSERT_EQ(app.groups.activeGroups().count("left follicle"), 1u);
    EXPECT_EQ(app.groups.activeGroups().at("left follicle").index, 0);
    EXPECT_EQ(app.automatic.label(), "LtF1 D1,D2");

    // D1 fills one place and D2 completes instance 0. The cascade then asks for index 1, and the
    // new instance waits for the same two distances, all within this one call.
    app.axes();
    EXPECT_EQ(app.created, (QStringList{"D1", "D2"}));
    EXPECT_EQ(app.groups.activeGroups().at("left follicle").index, 1)
        << "the complete instance cascades";
    EXPECT_EQ(app.automatic.label(), "LtF2 D1,D2");

    app.axes();
    EXPECT_EQ(app.groups.activeGroups().at("left follicle").index, 2);
    // Instances 0 and 1 are complete and 2 is open, which makes three groups kept by the model.
    EXPECT_EQ(app.groups.groups().size(), 3u);

    // The request travels to the groups model, whose change empties the waiting list and with it
    // the label.
    app.automatic.deactivate();
    EXPECT_TRUE(app.groups.activeGroups().empty());
    EXPECT_TRUE(app.automatic.label().isEmpty());
}

TEST(CascadeWithGroups, TheOvaryIsMeasuredByHandOneAfterTheOtherThenLeftActive) {
    Wiring app;
    // Has to precede the toggle, because ovary measurements start only on a frozen image.
    app.cascade.setFrozen(true);
    app.cascade.toggleGroup("left ovary");
    // One toggle yields all three: placing L updates the screen, which starts H, and H starts W in
    // the same way. No fourth follows, and the group stays active until the exam has them.
    EXPECT_EQ(app.created, (QStringList{"L", "H", "W"}));
    EXPECT_EQ(app.groups.activeGroups().count("left ovary"), 1u);

    // The exam that stores them completes the group, which is deactivated.
    std::vector<exam::Measurement> stored;
    // Identity, tag and group are all that completion is judged by here, so no labels or values
    // are copied.
    for (const ScreenMeasurement& m : app.screen) {
        exam::Measurement s;
        s.id = m.input->id;
        s.tag = m.input->tag;
        s.group = m.input->group;
        stored.push_back(s);
    }
    app.cascade.examUpdated(examWith(stored));
    EXPECT_TRUE(app.groups.activeGroups().empty());

    // Instance 0 is complete in the exam, so the next toggle opens index 1 and not the finished
    // one.
    app.cascade.toggleGroup("left ovary");
    EXPECT_EQ(app.groups.activeGroups().at("left ovary").index, 1);
}

} // namespace
} // namespace qov::measure
