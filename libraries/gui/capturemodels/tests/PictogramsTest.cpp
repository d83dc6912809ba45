/*
 * Pins the choice and signals of the live pictogram list, and the geometry of the probe with its
 * two markers. The list tests follow which entry is current as the list is set, activated and
 * emptied. The probe tests share a fixture with an area of 300 by 150, against which every
 * expected position is worked out: fixed places while the probe is inactive, clamped ones while it
 * is active.
 */
#include "gui/capturemodels/Pictograms.h"
#include "gui/capturemodels/PictogramProbe.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::model {
namespace {

TEST(PictogramsTest, SettingTheWorkflowsPictogramsChoosesTheFirst) {
    Pictograms model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<std::string> order;
    // Both signals append to one list, so the check below pins their relative order: the new
    // choice is announced before the new list.
    QObject::connect(&model, &Pictograms::currentIDChanged,
                     [&](const QString& id) { order.push_back("id " + id.toStdString()); });
    QObject::connect(&model, &Pictograms::pictogramsChanged,
                     [&] { order.push_back("pictograms"); });

    model.setPictograms({{"dog", false}, {"cat", true}});
    EXPECT_EQ(order, (std::vector<std::string>{"id dog", "pictograms"}));
    EXPECT_EQ(model.data(model.index(0), 257).toString(), ":/pictograms/dog.svg");
    EXPECT_EQ(model.data(model.index(1), 257).toString(), ":/pictograms/cat.svg");
    EXPECT_EQ(model.currentIcon(), ":/pictograms/dog.svg");
    EXPECT_TRUE(model.data(model.index(0), 260).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy marker(&model, &Pictograms::allowUserMarkerChanged);
    // With two rows, 5 and -1 are both out of range and must change nothing, not even emit a
    // signal.
    model.activate(5);
    model.activate(-1);
    EXPECT_EQ(changed.count(), 0);
    model.activate(1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model.currentID(), "cat");
    // The flags differ, false for dog and true for cat, so this switch must report the change
    // once.
    EXPECT_EQ(marker.count(), 1);
    EXPECT_FALSE(model.data(model.index(0), 260).toBool());
    EXPECT_FALSE(model.data(model.index(0), 261).isValid());

    model.setPictograms({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentID(), "cat") << "an empty list keeps the choice";
}

class PictogramProbeTest : public ::testing::Test {
protected:
    PictogramProbeTest() { probe.setImageArea({300, 150}); }
    PictogramProbe probe;
};

TEST_F(PictogramProbeTest, AnInactiveProbeIsCentredAndItsMarkersSitAtTheThirds) {
    // An inactive probe ignores the position asked for and stays at the centre, 300 / 2 and 150 /
    // 2.
    probe.setProbePosition({10, 10});
    EXPECT_EQ(probe.probePosition(), QPointF(150, 75));

    probe.setMarker1Position({1, 1});
    // The thirds of the width 300 are 100 and 200, at half height. The marker set last takes the
    // left third and the other the right, so setting marker 2 below swaps them.
    EXPECT_EQ(probe.marker1Position(), QPointF(100, 75));
    EXPECT_EQ(probe.marker2Position(), QPointF(200, 75));
    probe.setMarker2Position({1, 1});
    EXPECT_EQ(probe.marker2Position(), QPointF(100, 75));
    EXPECT_EQ(probe.marker1Position(), QPointF(200, 75));
}

TEST_F(PictogramProbeTest, AnActiveProbeAndItsMarkersStayInsideTheArea) {
    probe.setProbeActive(true);
    probe.setProbeSize({40, 20});
    // Half the size, 20 by 10, must fit around the centre: x may run from 20 to 280 and y from 10
    // to 140, so (-5, 160) becomes (20, 140).
    probe.setProbePosition({-5, 160});
    EXPECT_EQ(probe.probePosition(), QPointF(20, 140));

    probe.setMarkerSize({10, 10});
    probe.setMarker2Position({250, 100});
    QSignalSpy marker2(&probe, &PictogramProbe::marker2PositionChanged);
    probe.setMarker1Position({50, 40});
    EXPECT_EQ(probe.marker1Position(), QPointF(50, 40));
    EXPECT_EQ(probe.marker2Position(), QPointF(250, 40)) << "on one horizontal line";
    EXPECT_EQ(marker2.count(), 1);

    // A smaller area pulls the probe back inside.
    probe.setImageArea({100, 100});
    // The lowest centre is now 100 - 10 = 90; x was already inside and stays.
    EXPECT_EQ(probe.probePosition(), QPointF(20, 90));
}

TEST_F(PictogramProbeTest, ResetMakesTheProbeInactiveCentredAndUnsizedButKeepsMarkers) {
    probe.setProbeActive(true);
    probe.setIndicatorFlip(3);
    probe.setProbeRotation(45);
    probe.setProbeSize({40, 20});
    probe.setProbePosition({30, 30});
    probe.setMarkerSize({10, 10});
    probe.setMarker1Position({60, 50});
    const QPointF marker2 = probe.marker2Position();

    QSignalSpy flips(&probe, &PictogramProbe::indicatorFlipChanged);
    probe.resetProbe();
    EXPECT_EQ(flips.count(), 1);
    EXPECT_EQ(probe.indicatorFlip(), 0);
    EXPECT_EQ(probe.probeRotation(), 0.0);
    EXPECT_FALSE(probe.probeActive());
    EXPECT_EQ(probe.probePosition(), QPointF(150, 75));
    // (-1, -1) is the invalid size of a default QSizeF, not an empty one.
    EXPECT_EQ(probe.probeSize(), QSizeF(-1, -1));
    EXPECT_EQ(probe.marker1Position(), QPointF(60, 50));
    EXPECT_EQ(probe.marker2Position(), marker2);

    // A second reset finds the probe already centred, so no position signal may follow.
    QSignalSpy none(&probe, &PictogramProbe::probePositionChanged);
    probe.resetProbe();
    EXPECT_EQ(none.count(), 0);
}

} // namespace
} // namespace qov::model
