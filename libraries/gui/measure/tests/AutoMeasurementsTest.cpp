/*
 * Checks how waiting measurements are turned into placed ones when the major axes of an image
 * arrive. A list of waiting measurements comes in first, active groups add the name of their
 * instance to the label, and axes are used if their image references equal those of the current
 * image set. The fixture records the four signals as short texts in the order of emission, so each
 * test compares one sequence. Because that record is shared, a test takes the events of its setup
 * before the step it wants to look at.
 */
#include "gui/measure/menus/AutoMeasurements.h"
#include "core/testsupport/LogRecords.h"
#include "gui/measure/tests/GroupFixtures.h"

#include <gtest/gtest.h>

namespace qov::measure {
namespace {

using namespace test;

// Both belong to one group, so they share a label prefix and count as one placement.
const workflow::Measurement d1 =
    measurement("D1", Type::distance, QString("distance 1"), QString("left follicle"));
const workflow::Measurement d2 =
    measurement("D2", Type::distance, QString("distance 2"), QString("left follicle"));

ImageRefsPtr refs(std::vector<ImageMatch> list) {
    return std::make_shared<const ImageRefs>(std::move(list));
}

struct AutoMeasurementsTest : ::testing::Test {
    AutoMeasurements automatic;
    Recorder recorder;

    // The signals are watched before the first image set is given. That call emits nothing, as the
    // first test sees its own events alone.
    AutoMeasurementsTest() {
        recorder.watch(&automatic, &AutoMeasurements::createMeasurement, "create",
                       [](const workflow::Measurement& m, const std::vector<QPointF>& points) {
                           QStringList texts;
                           for (const QPointF& p : points) {
                               texts << QString("%1,%2").arg(p.x()).arg(p.y());
                           }
                           // The points follow the label, so D1 placed on the long axis reads "D1
                           // 0,0 10,0".
                           return m.label + " " + texts.join(' ');
                       });
        recorder.watch(&automatic, &AutoMeasurements::placementTypeChanged, "placement",
                       [](PlacementType type) {
                           return type == PlacementType::Automatic ? "automatic" : "manual";
                       });
        recorder.watch(&automatic, &AutoMeasurements::labelChanged, "label",
                       [](const QString& label) { return label; });
        recorder.watch(&automatic, &AutoMeasurements::deactivateGroup, "deactivate",
                       [](const QString& tag) { return tag; });
        automatic.newImage(images({{1, 100}, {2, 200}}));
    }

    // The first line is 10 long and the second 4, which makes the long and the short axis tell
    // apart in the recorded points. The id is new on each call, as the outcome must not depend on
    // it.
    void axes(ImageRefsPtr imageRefs) {
        automatic.onMajorAxesCalculated(QUuid::createUuid(), std::move(imageRefs),
                                        QLineF(0, 0, 10, 0), QLineF(5, -2, 5, 2));
    }
    // Taking the texts also empties the record; tests call this without using the result to
    // discard what their setup emitted.
    QStringList events() { return recorder.take(); }
};

TEST_F(AutoMeasurementsTest, TheLabelNamesTheActiveInstanceAndWhatItWaitsFor) {
    EXPECT_TRUE(automatic.label().isEmpty());
    automatic.onAutoMeasurementsChanged({d1, d2});
    EXPECT_EQ(events(), (QStringList{"placement automatic", "label D1,D2"}));

    // The prefix appears because the active group has the tag of the waiting measurements. The
    // left ovary further down does not match, so the label falls back to "D1,D2".
    automatic.setActiveGroups(active({activeGroup("left follicle", 0, "LtF1")}));
    EXPECT_EQ(automatic.label(), "LtF1 D1,D2");
    EXPECT_EQ(events(), QStringList{"label LtF1 D1,D2"});
    automatic.setActiveGroups(active({activeGroup("left follicle", 0, "LtF1")}));
    EXPECT_TRUE(events().isEmpty());

    automatic.setActiveGroups(active({activeGroup("left ovary", 0, "LtO1")}));
    EXPECT_EQ(automatic.label(), "D1,D2");
    // The events here start with the label change caused by the ovary, since nothing was taken in
    // between. An empty list then switches to manual placement and clears the label.
    automatic.onAutoMeasurementsChanged({});
    EXPECT_EQ(events(), (QStringList{"label D1,D2", "placement manual", "label"}));
}

TEST_F(AutoMeasurementsTest, AxesOfTheImageOnScreenCreateTheLongThenTheShortAxis) {
    axes(refs({{1, 100}, {2, 200}}));
    EXPECT_TRUE(events().isEmpty()) << "nothing waits";

    const workflow::Measurement d3 =
        measurement("D3", Type::distance, QString("distance 3"), QString("left follicle"));
    // Three measurements wait for two axes, so D3 gets none and no third create follows.
    automatic.onAutoMeasurementsChanged({d1, d2, d3});
    events();
    // Same references in another order, one differing number (201 for 200) and a shorter list:
    // each must count as another image.
    axes(refs({{2, 200}, {1, 100}}));
    axes(refs({{1, 100}, {2, 201}}));
    axes(refs({{1, 100}}));
    EXPECT_TRUE(events().isEmpty()) << "axes of other images";

    axes(refs({{1, 100}, {2, 200}}));
    EXPECT_EQ(events(), (QStringList{"create D1 0,0 10,0", "create D2 5,-2 5,2"}));

    // Position in the waiting list decides the axis, not the measurement: D2 alone now gets the
    // long one. The group was already placed once, which changes the placement type but does not
    // keep axes from creating.
    automatic.onAutoMeasurementsChanged({d2});
    events();
    axes(refs({{1, 100}, {2, 200}}));
    EXPECT_EQ(events(), QStringList{"create D2 0,0 10,0"});

    // The new set makes placement automatic again, and axes that still refer to the former images
    // are ignored.
    automatic.newImage(images({{3, 300}}));
    axes(refs({{1, 100}, {2, 200}}));
    EXPECT_EQ(events(), QStringList{"placement automatic"}) << "a new image set";
}

TEST_F(AutoMeasurementsTest, MissingImageReferencesAreLogged) {
    automatic.onAutoMeasurementsChanged({d1});
    events();
    // Has to exist before the axes arrive, as it collects what is logged during its lifetime.
    qov::test::LogRecords errors(log::Level::error);
    axes(nullptr);
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"Invalid image references received. Cannot compare to "
                                       "current image references to create measurements."});
}

TEST_F(AutoMeasurementsTest, AGroupPlacedFromAxesIsPlacedByHandUntilTheImageOrGroupsChange) {
    automatic.onAutoMeasurementsChanged({d1, d2});
    axes(refs({{1, 100}, {2, 200}}));
    events();

    // The list that shrinks after a placement is what triggers the switch to manual; the axes
    // themselves emitted just the create events.
    automatic.onAutoMeasurementsChanged({d2});
    EXPECT_EQ(events(), (QStringList{"placement manual", "label D2"}));
    // Equal references still count as a new image set and lift the mark on the placed group.
    automatic.newImage(images({{1, 100}, {2, 200}}));
    EXPECT_EQ(events(), QStringList{"placement automatic"});

    axes(refs({{1, 100}, {2, 200}}));
    automatic.onAutoMeasurementsChanged({d1, d2});
    EXPECT_EQ(events(), (QStringList{"create D2 0,0 10,0", "placement manual", "label D1,D2"}));
    // Index 1 instead of 0 is another instance of the same tag, so the mark left by the placement
    // of the earlier one no longer applies.
    automatic.setActiveGroups(active({activeGroup("left follicle", 1, "LtF2")}));
    EXPECT_EQ(events(), (QStringList{"placement automatic", "label LtF2 D1,D2"}));

    // Without a group nothing marks the placement done.
    const workflow::Measurement free = measurement("F", Type::distance, QString("free"));
    // The label also loses its LtF2 prefix here and does not regain it when D1 joins the ungrouped
    // F.
    automatic.onAutoMeasurementsChanged({free});
    axes(refs({{1, 100}, {2, 200}}));
    automatic.onAutoMeasurementsChanged({free, d1});
    EXPECT_EQ(events(), (QStringList{"label F", "create F 0,0 10,0", "label F,D1"}));
}

// Tags a and b each appear once although b has two measurements, and a comes first although b was
// listed first. C has a group but no tag of its own, and Free has a tag but no group, so neither
// leads to a request.
TEST_F(AutoMeasurementsTest, DeactivatingAsksForEachTaggedGroupOnceInTagOrder) {
    automatic.onAutoMeasurementsChanged(
        {measurement("B1", Type::distance, QString("b 1"), QString("b")),
         measurement("A1", Type::distance, QString("a 1"), QString("a")),
         measurement("B2", Type::distance, QString("b 2"), QString("b")),
         measurement("C", Type::distance, boost::none, QString("c")),
         measurement("Free", Type::distance, QString("free"))});
    events();
    automatic.deactivate();
    EXPECT_EQ(events(), (QStringList{"deactivate a", "deactivate b"}));
}

} // namespace
} // namespace qov::measure
