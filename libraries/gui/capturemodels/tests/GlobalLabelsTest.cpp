/*
 * Checks how GlobalLabels places, moves and reports text labels on an image area, and how a
 * LabelTracker keeps one label in step with a text. New labels take the first free cell of a grid
 * whose cells have the default label size. Moves, resizes and area changes push a label back
 * inside the area, and what changed is reported as item model roles. Positions are label centres
 * throughout.
 */
#include "gui/capturemodels/GlobalLabels.h"
#include "gui/capturemodels/LabelTracker.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace qov::model {
namespace {

// The other roles used below are 257 for the id, 258 for the text and 260 for the type. The
// numbers are written out so that the tests notice if a role is renumbered.
constexpr int positionRole = 259;

class TextSource : public QObject {
    Q_OBJECT
public:
    PropertyQt<QString> text{this, &TextSource::textChanged, QString()};
signals:
    void textChanged(QString text);
};

class GlobalLabelsTest : public ::testing::Test {
protected:
    // An area of 300 × 120 with labels of 100 × 40 gives three columns of three rows, so nine
    // cells.
    GlobalLabelsTest() {
        labels.setDefaultLabelSize({100, 40});
        labels.setImageArea({300, 120});
    }

    QPointF positionOf(const QUuid& id) const {
        for (const GlobalLabel& label : labels.labels()) {
            if (label.id == id) {
                return label.position;
            }
        }
        // Marks the test as failed but lets it go on with a position of (0, 0).
        ADD_FAILURE() << "no label " << id.toString().toStdString();
        return {};
    }

    GlobalLabels labels;
    QAbstractItemModelTester tester{&labels, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(GlobalLabelsTest, NewLabelsFillColumnsFromTheBottomLeftAndAFullGridReusesIt) {
    // The first cell's centre is at x = 100 / 2 = 50 and y = 120 - 40 / 2 = 100. Each column is
    // filled upwards before the next begins, and the tenth label lands on the first cell again.
    const std::vector<QPointF> expected{{50, 100}, {50, 60},   {50, 20},  {150, 100}, {150, 60},
                                        {150, 20}, {250, 100}, {250, 60}, {250, 20},  {50, 100}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const QUuid id = labels.newLabel(QString::number(k));
        EXPECT_EQ(positionOf(id), expected[k]) << "label " << k;
    }
    EXPECT_EQ(labels.rowCount(), 10);
}

TEST_F(GlobalLabelsTest, ARemovedLabelFreesItsCellForTheNextOne) {
    labels.newLabel("a");
    const QUuid middle = labels.newLabel("b");
    labels.newLabel("c");
    labels.removeLabel(middle);
    // Cells at y 100 and 20 are still taken, so the gap between them is the first free one.
    EXPECT_EQ(positionOf(labels.newLabel("d")), QPointF(50, 60));
}

TEST_F(GlobalLabelsTest, LabelsBeforeBothSizesAreKnownGoToTheOrigin) {
    GlobalLabels fresh;
    // The default label size is still missing, so no grid can be worked out.
    fresh.setImageArea({300, 120});
    const QUuid id = fresh.newLabel("x", LabelType::type2);
    EXPECT_EQ(fresh.labels().front().position, QPointF(0, 0));
    EXPECT_EQ(fresh.data(fresh.index(0), 260).toInt(), 2);
    EXPECT_EQ(fresh.data(fresh.index(0), 257).toUuid(), id);
    EXPECT_FALSE(fresh.data(fresh.index(0), 261).isValid());
}

TEST_F(GlobalLabelsTest, MovingAndResizingKeepTheLabelInside) {
    const QUuid id = labels.newLabel("a");
    QSignalSpy changed(&labels, &QAbstractItemModel::dataChanged);

    // Unknown size (-1, -1): it may sit half a unit outside until its size is reported.
    labels.moveLabel(id, {-10, 500});
    EXPECT_EQ(positionOf(id), QPointF(-0.5, 120.5));
    labels.resizeLabel(id, {80, 30});
    // Half of 80 × 30 is 40 × 15, so the centre moves in to x = 40 and y = 120 - 15 = 105.
    EXPECT_EQ(positionOf(id), QPointF(40, 105));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{positionRole});

    // The same move is limited to the same place as before, (40, 105), so the stored position does
    // not change. The unknown id below is ignored.
    labels.moveLabel(id, {-10, 500});
    labels.resizeLabel(id, {80, 30});
    labels.moveLabel(QUuid::createUuid(), {1, 1});
    EXPECT_EQ(changed.count(), 2) << "no change, no signal";

    labels.setImageArea({200, 100});
    // The lower limit is now 100 - 15 = 85. The x of 40 still fits and stays.
    EXPECT_EQ(positionOf(id), QPointF(40, 85));
    EXPECT_EQ(changed.count(), 3);
    ASSERT_EQ(labels.captureLabels().size(), 1u);
    EXPECT_EQ(labels.captureLabels().front(), (TextBox{"a", 80, 30, 40, 85}));
}

// Updating a known label signals even if the text is the same, while an unknown id or an unchanged
// area stays silent. addOrUpdateLabel() reports text and type, updateLabel() just the text.
TEST_F(GlobalLabelsTest, UpdatesReportTheirRolesEvenWithoutAChange) {
    const QUuid id = labels.newLabel("a");
    QSignalSpy changed(&labels, &QAbstractItemModel::dataChanged);
    QSignalSpy area(&labels, &GlobalLabels::imageAreaChanged);

    labels.addOrUpdateLabel(id, "a");
    labels.updateLabel(id, "b");
    labels.updateLabel(QUuid::createUuid(), "c");
    labels.setImageArea({300, 120});
    labels.removeLabel(QUuid::createUuid());

    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(2).value<QVector<int>>(), (QVector<int>{258, 260}));
    EXPECT_EQ(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{258});
    EXPECT_EQ(area.count(), 0);
    EXPECT_EQ(labels.rowCount(), 1);
    EXPECT_EQ(labels.data(labels.index(0), 258).toString(), "b");
}

// An empty text removes the tracked label and a new text adds it again.
TEST_F(GlobalLabelsTest, TrackerFollowsItsTextAndReportsRemovals) {
    TextSource source;
    source.text.set("liver");
    LabelTracker tracker(&labels, LabelType::type1, source.text);
    QSignalSpy removed(&tracker, &LabelTracker::trackedItemRemoved);
    ASSERT_TRUE(labels.exists(tracker.labelID()));
    EXPECT_EQ(labels.labels().front().type, LabelType::type1);

    // Takes the second cell, so the tracked label can return to the first one only if its removal
    // really freed that cell.
    labels.newLabel("other");
    source.text.set("");
    EXPECT_FALSE(labels.exists(tracker.labelID()));
    EXPECT_EQ(removed.count(), 1);

    source.text.set("kidney");
    ASSERT_TRUE(labels.exists(tracker.labelID()));
    EXPECT_EQ(positionOf(tracker.labelID()), QPointF(50, 100)) << "placed anew, in the freed cell";

    labels.clear();
    // Clearing the whole model counts as a removal for the tracker too.
    EXPECT_EQ(removed.count(), 2);
}

TEST_F(GlobalLabelsTest, TrackerOutlivingItsModelOrWithoutOneDoesNothing) {
    auto model = std::make_unique<GlobalLabels>();
    LabelTracker tracker(model.get(), LabelType::type0);
    tracker.setInputText("a");
    EXPECT_TRUE(model->exists(tracker.labelID()));
    // The model goes first, so the tracker has to notice this and do nothing on the calls below.
    // There is no state left to check; the test passes if they return without a crash.
    model.reset();
    tracker.setInputText("");
    tracker.setInputText("b");

    LabelTracker none(nullptr, LabelType::type0);
    none.setInputText("c");
    SUCCEED();
}

} // namespace
} // namespace qov::model

#include "GlobalLabelsTest.moc"
