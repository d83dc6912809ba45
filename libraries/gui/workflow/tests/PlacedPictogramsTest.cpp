/*
 * Checks how the pictogram model places, replaces and describes its single pictogram. The tests
 * drive it through newPictogram, movePictogram, resizePictogram and the two layout setters, then
 * read the result back by numeric role. Placement depends on both the image area and the button
 * height, so the order in which these are set is part of what is tested. A model tester watches
 * the row and data signals throughout.
 */
#include "gui/workflow/PlacedPictograms.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov {
namespace {

QPointF positionOf(const Pictograms& model, int row = 0) {
    return model.data(model.index(row), 259).toPointF();
}

class PlacedPictogramsTest : public ::testing::Test {
protected:
    // Gives the model both values that placement needs, the area and the button height.
    void layOut() {
        model.setImageArea({400, 300});
        model.setButtonHeight(20);
    }
    Pictograms model;
    // Declared after the model it watches, and aborts the run at the first inconsistent signal or
    // index.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(PlacedPictogramsTest, ANewPictogramReplacesTheListAndTakesTheFirstOnesPosition) {
    layOut();
    model.newPictogram("arm_left", 1);
    EXPECT_EQ(positionOf(model), QPointF(40, 260));
    model.movePictogram("arm_left", {100, 100});
    model.newPictogram("heart", 2, 30.0, {0.5, 0.5}, {0.1, 0.1}, {1, 1}, {2, 2}, {3, 3});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0), 257).toString(), "heart");
    // The position moves on to the new pictogram although its name differs from the one it
    // replaces.
    EXPECT_EQ(positionOf(model), QPointF(100, 100));
    EXPECT_TRUE(model.data(model.index(0), 264).toBool());
    EXPECT_EQ(model.data(model.index(0), 260).toDouble(), 30.0);
}

TEST_F(PlacedPictogramsTest, RolesWithoutProbeOrMarkers) {
    struct Case {
        const char* name;
        std::function<void(Pictograms&)> make;
        bool visible;
        bool hasMarkers;
    };
    // Markers need a non-null first point and a size with both extents: a point at (0, 0), a width
    // of 0 or no size at all each switch them off, while the pictogram itself stays visible.
    const std::vector<Case> cases{
        {"short form", [](Pictograms& m) { m.newPictogram("a", 0); }, false, false},
        {"null marker1",
         [](Pictograms& m) {
             m.newPictogram("a", 0, 1, {}, {}, {0, 0}, {2, 2}, {3, 3});
         },
         true, false},
        {"flat marker size",
         [](Pictograms& m) {
             m.newPictogram("a", 0, 1, {}, {}, {1, 1}, {2, 2}, {0, 5});
         },
         true, false},
        {"no marker size",
         [](Pictograms& m) {
             m.newPictogram("a", 0, 1, {}, {}, {1, 1}, {2, 2});
         },
         true, false},
    };
    for (const Case& c : cases) {
        c.make(model);
        const QModelIndex row = model.index(0);
        EXPECT_EQ(model.data(row, 263).toBool(), c.visible) << c.name;
        EXPECT_EQ(model.data(row, 264).toBool(), c.hasMarkers) << c.name;
        EXPECT_FALSE(model.data(row, 265).isValid()) << c.name;
        EXPECT_FALSE(model.data(row, 267).isValid()) << c.name;
        EXPECT_FALSE(model.data(row, 268).isValid()) << c.name;
        if (!c.visible) {
            EXPECT_EQ(model.data(row, 260).toDouble(), 0.0);
            EXPECT_EQ(model.data(row, 261).toPointF(), QPointF(0, 0));
            EXPECT_EQ(model.data(row, 262).toSizeF(), QSizeF(0.2, 0.2));
        }
    }
}

TEST_F(PlacedPictogramsTest, PlacementKeepsClearOfTheButtons) {
    model.newPictogram("a", 0);
    model.movePictogram("a", {5, 5});
    EXPECT_EQ(positionOf(model), QPointF(0, 0)) << "no area nor button height yet";
    model.movePictogram("a", {5, 5});
    model.setButtonHeight(20);
    EXPECT_EQ(positionOf(model), QPointF(0, 0)) << "no re-placement without an area";

    model.setImageArea({400, 300});
    // Setting the area places the pictogram again. The limits fit half its size plus, sideways,
    // one button height: 10 + 20 = 30 and 10 from the top left, 400 - 30 = 370 and 300 - 10 = 290
    // at the far corner.
    EXPECT_EQ(positionOf(model), QPointF(30, 10));
    model.movePictogram("a", {395, 295});
    EXPECT_EQ(positionOf(model), QPointF(370, 290));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.movePictogram("a", {370, 290});
    model.movePictogram("missing", {1, 1});
    model.setImageArea({400, 300});
    // Moving to the present position, naming an unknown pictogram and repeating the same area are
    // all silent.
    EXPECT_EQ(changed.count(), 0);

    model.resizePictogram("a", {100, 60});
    model.movePictogram("a", {0, 0});
    // Half of 100 by 60 is 50 by 30, and the button height adds 20 sideways: (70, 30).
    EXPECT_EQ(positionOf(model), QPointF(70, 30));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{259});

    model.removePictogram("a");
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace qov
