/*
 * Drives the menu from which measurements are started and checks its two lists: the generic one of
 * measurement types and the specific one taken from a workflow. Tests push spectra, workflows,
 * active groups and exams into the menu, then read the filtered rows, the recorded signals and the
 * log of row changes. The filtered lists are what the load calls index, while the logs count rows
 * of the source lists behind them, so the same entry can have two different row numbers.
 */
#include "gui/measure/menus/MeasurementsModel.h"
#include "core/testsupport/ModelLog.h"
#include "gui/listmodel/MenuRoles.h"
#include "gui/measure/results/Vocabulary.h"
#include "gui/measure/tests/GroupFixtures.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

namespace qov {
namespace {

using measure::Type;
using namespace measure::test;
using Role = workflow::MenuRolesEnum;

// The menu hands out its lists as QObject pointers inside variants. The fixture dereferences the
// result while it is being built, so both lists have to be QSortFilterProxyModel objects.
QSortFilterProxyModel* filterOf(const QVariant& list) {
    return qobject_cast<QSortFilterProxyModel*>(list.value<QObject*>());
}

// Reads column 0 only. An invalid variant means that the row has no value for the role, which the
// tests tell apart from an empty one with isValid().
QVariant at(const QAbstractItemModel& model, int row, Role role) {
    return model.index(row, 0).data(static_cast<int>(role));
}

// A row without an id adds an empty string, so positions in the result still match row numbers.
QStringList ids(const QAbstractItemModel& model) {
    QStringList list;
    for (int r = 0; r < model.rowCount(); ++r) {
        list << at(model, r, Role::id).toString();
    }
    return list;
}

QStringList texts(const QAbstractItemModel& model) {
    QStringList list;
    for (int r = 0; r < model.rowCount(); ++r) {
        list << at(model, r, Role::text).toString();
    }
    return list;
}

// Members are built in the order written, and that order matters: the menu takes the property, the
// filters come from the menu, and the testers and spies attach to those. The model testers live as
// long as the fixture, so they check the models through every change a test makes.
struct MeasurementsModelTest : ::testing::Test {
    QSortFilterProxyModel owner;
    // The property needs an object and one of its signals with a bool argument; the proxy model
    // merely supplies both.
    PropertyQt<bool> spectrumIsM{&owner, &QSortFilterProxyModel::dynamicSortFilterChanged, false};
    MeasurementsModel menu{spectrumIsM};
    QSortFilterProxyModel* generic = filterOf(menu.genericList());
    QSortFilterProxyModel* specific = filterOf(menu.specificList());
    std::unique_ptr<QAbstractItemModelTester> genericCheck = test::checkModel(generic);
    std::unique_ptr<QAbstractItemModelTester> specificCheck = test::checkModel(specific);
    // The source models are checked too, since a mistake there could be hidden by the filter in
    // front.
    std::unique_ptr<QAbstractItemModelTester> listCheck = test::checkModel(generic->sourceModel());
    std::unique_ptr<QAbstractItemModelTester> specificListCheck =
        test::checkModel(specific->sourceModel());
    QSignalSpy created{&menu, &MeasurementsModel::createMeasurement};
    QSignalSpy toggled{&menu, &MeasurementsModel::toggleGroup};
    QSignalSpy specificActive{&menu, &MeasurementsModel::specificActiveChanged};

    // Reads the first argument of the i-th createMeasurement signal; the index must be below
    // created.count().
    workflow::Measurement createdAt(int i) const {
        return created.at(i).at(0).value<workflow::Measurement>();
    }
};

TEST_F(MeasurementsModelTest, TheGenericListOffersNineTypesInTypeOrder) {
    // The source holds all nine types whatever the filter lets through, so no spectrum is needed
    // here.
    const QAbstractItemModel& list = *generic->sourceModel();
    EXPECT_EQ(ids(list),
              (QStringList{"distance", "double distance", "trace", "ellipse", "gate distance",
                           "velocity", "double velocity", "time", "heartRate"}));
    EXPECT_EQ(at(list, 0, Role::text).toString(), "Distance");
    EXPECT_EQ(at(list, 0, Role::icon).toString(), "measure/distance.svg");
    // The shown text can differ from the id: row 6 has the id "double velocity".
    EXPECT_EQ(at(list, 6, Role::text).toString(), "PSV/EDV");
    EXPECT_EQ(at(list, 0, Role::count).toInt(), 0);
    EXPECT_FALSE(at(list, 0, Role::activated).toBool());
    for (Role none : {Role::iconText, Role::help}) {
        EXPECT_FALSE(at(list, 0, none).isValid());
    }
    // The count role is 264, so 265 asks for the number just past it.
    EXPECT_FALSE(list.index(0, 0).data(265).isValid());
    EXPECT_EQ(list.roleNames().value(264), "count");
    // With the source as its parent, the filter is deleted together with it.
    EXPECT_EQ(generic->parent(), &list);
}

TEST_F(MeasurementsModelTest, EntriesFollowTheSpectrumInUse) {
    const QStringList image{"distance", "double distance", "trace", "ellipse"};
    const QStringList doppler{"velocity", "double velocity", "time", "heartRate"};
    const QStringList mMode{"gate distance", "time", "heartRate"};
    EXPECT_EQ(ids(*generic), image);
    test::SignalLog log(generic->sourceModel());

    menu.newSpectrum(images({{1, 10}}));
    EXPECT_EQ(ids(*generic), image + doppler) << "a Doppler spectrum";
    // Rows are those of the nine-entry source: 5 to 8 are velocity, double velocity, time and
    // heartRate. Only entries whose state changes are announced.
    EXPECT_EQ(log.take(), (QStringList{"change 5 [262]", "change 6 [262]", "change 7 [262]",
                                       "change 8 [262]"}));

    spectrumIsM.set(true);
    EXPECT_EQ(ids(*generic), image + mMode) << "an M-mode spectrum";
    // Time and heartRate (7 and 8) are offered in both modes and stay silent; gate distance (4)
    // comes, the two velocities (5 and 6) go.
    EXPECT_EQ(log.take(), (QStringList{"change 4 [262]", "change 5 [262]", "change 6 [262]"}));

    // Another spectrum in place of the first, and the mode already set, must not cause any signal.
    menu.newSpectrum(images({{1, 20}}));
    menu.setSpectrumIsM(true);
    EXPECT_TRUE(log.take().isEmpty()) << "nothing changed";

    // An empty image means that there is no spectrum, so the M-mode entries go although the mode
    // is still set.
    menu.newSpectrum(ImageWrapper());
    EXPECT_EQ(ids(*generic), image);
}

TEST_F(MeasurementsModelTest, TheSpecificListIsOfferedUnlessTheWorkflowPrefersTheGenericOne) {
    // Copied so that the preference can be changed below.
    auto w = std::make_shared<workflow::Workflow>(*follicleWorkflow());
    menu.setWorkflow(w);
    EXPECT_EQ(texts(*specific), (QStringList{"Left Follicle", "Left Ovary", "Cervix"}))
        << "groups, then ungrouped measurements";
    EXPECT_EQ(at(*specific, 0, Role::icon).toString(), "measure/left follicle.svg");
    // A group is not a single measurement, so its row has no id; row 2 is a measurement and has
    // one.
    EXPECT_FALSE(at(*specific, 0, Role::id).isValid());
    EXPECT_EQ(at(*specific, 2, Role::id).toString(), "distance");
    EXPECT_TRUE(menu.specificActive());
    ASSERT_EQ(specificActive.count(), 1);

    w->defaultGeneric = true;
    menu.setWorkflow(w);
    EXPECT_FALSE(menu.specificActive());
    // The preference only decides which list is active; the specific rows stay in place.
    EXPECT_EQ(specific->rowCount(), 3);

    // Only spectrum measurements, and no spectrum: nothing specific to offer until one comes.
    auto velocities = std::make_shared<workflow::Workflow>();
    velocities->defaultGeneric = false;
    velocities->measurements = {measurement("PSV", Type::velocity, QString("psv"))};
    menu.setWorkflow(velocities);
    EXPECT_FALSE(menu.specificActive());
    menu.newSpectrum(images({{1, 10}}));
    // The arrival of a spectrum makes the velocity entry available, and that alone turns the
    // specific list active.
    EXPECT_TRUE(menu.specificActive());

    auto empty = std::make_shared<workflow::Workflow>();
    empty->defaultGeneric = false;
    menu.setWorkflow(empty);
    EXPECT_FALSE(menu.specificActive());
    menu.setWorkflow(nullptr);
    EXPECT_EQ(specific->sourceModel()->rowCount(), 0);

    specificActive.clear();
    // An explicit request is accepted even with no workflow set; the second, equal call is not
    // announced.
    menu.setSpecificActive(true);
    menu.setSpecificActive(true);
    EXPECT_EQ(specificActive.count(), 1);
}

TEST_F(MeasurementsModelTest, PicksStartAMeasurementOrToggleAGroup) {
    menu.setWorkflow(follicleWorkflow());
    // Row 1 is a group, so picking it reports the group's tag and starts no measurement.
    menu.loadSpecific(1);
    EXPECT_EQ(created.count(), 0);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toString(), "left ovary");

    menu.loadSpecific(2);
    ASSERT_EQ(created.count(), 1);
    EXPECT_TRUE(createdAt(0) == follicleWorkflow()->measurements.back());

    menu.newSpectrum(images({{1, 10}}));
    // The load calls take a row of the filtered list: without gate distance, double velocity is at
    // 5 here but at 6 in the source.
    const int doubleVelocity = ids(*generic).indexOf("double velocity");
    menu.loadGeneric(doubleVelocity);
    ASSERT_EQ(created.count(), 2);
    const workflow::Measurement picked = createdAt(1);
    EXPECT_EQ(picked.type, Type::doubleVelocity);
    EXPECT_TRUE(picked.select == measure::defaultSelections(Type::doubleVelocity));
    EXPECT_EQ(picked.select.size(), 4u);
    // A generic pick belongs to no workflow entry, so it has no tag, group or label, only the
    // default selections of its type.
    EXPECT_FALSE(picked.tag || picked.group);
    EXPECT_TRUE(picked.label.isEmpty());
    EXPECT_TRUE(created.at(1).at(1).value<std::vector<QPointF>>().empty());

    // The specific list has rows 0 to 2, so these picks are outside it and must be ignored.
    for (int outside : {3, 5, -1}) {
        menu.loadSpecific(outside);
    }
    menu.loadGeneric(42);
    // Two measurements and one toggle from the valid picks above, and nothing from the others.
    EXPECT_EQ(created.count() + toggled.count(), 3);
}

TEST_F(MeasurementsModelTest, ActiveGroupsMarkTheirEntries) {
    menu.setWorkflow(follicleWorkflow());
    test::SignalLog log(specific->sourceModel());
    const auto ovary = active({activeGroup("left ovary", 0, "LtO")});
    menu.setActiveGroups(ovary);
    EXPECT_EQ(log.take(), QStringList{"change 1 [261]"});
    EXPECT_TRUE(at(*specific, 1, Role::activated).toBool());
    menu.setActiveGroups(ovary);
    EXPECT_TRUE(log.take().isEmpty()) << "the same map again";
    // Only whether a group is active counts for its entry, not which instance: going from 0 to 1
    // leaves the row as it was.
    menu.setActiveGroups(active({activeGroup("left ovary", 1, "LtO2")}));
    EXPECT_TRUE(log.take().isEmpty()) << "another instance of the same group";
    menu.setActiveGroups({});
    EXPECT_EQ(log.take(), QStringList{"change 1 [261]"});
}

TEST_F(MeasurementsModelTest, CountsAreThoseOfTheLatestSessionsAverages) {
    auto w = std::make_shared<workflow::Workflow>(*follicleWorkflow());
    w->measurements.push_back(measurement("D1", Type::distance, QString("distance 1")));
    w->measurements.push_back(measurement("D2", Type::distance, QString("distance 2")));
    w->measurements.push_back(measurement("Untagged", Type::distance));
    menu.setWorkflow(w);
    ASSERT_EQ(texts(*specific),
              (QStringList{"Left Follicle", "Left Ovary", "Cervix", "D1", "D2", "Untagged"}));
    test::SignalLog log(specific->sourceModel());

    // Builds an average over the given number of measurements; the length of its id list is what
    // the menu shows as the count.
    const auto average = [](const char* tag, int count, const char* group = nullptr) {
        exam::Average a;
        a.name = tag;
        if (group) {
            a.group = exam::GroupRef{group, 0};
        }
        a.ids.resize(static_cast<std::size_t>(count));
        return a;
    };
    auto exam = std::make_shared<exam::Exam>();
    exam->sessions.resize(2);
    // Belongs to an earlier session, so the 7 must not reach the row of D2.
    exam->sessions.front().namedValues = {average("distance 2", 7)};
    // "distance 1" occurs twice, with 3 ids in a group and 5 without one. The expected count is 3:
    // the first average with the tag wins, whatever its group.
    exam->sessions.back().namedValues = {average("length", 2), average("distance 1", 3, "any"),
                                         average("distance 1", 5)};
    menu.examUpdated(exam);
    EXPECT_EQ(log.take(), QStringList{"change 3 [264]"});
    const std::vector<int> counts{0, 0, 0, 3, 0, 0};
    for (int row = 0; row < specific->rowCount(); ++row) {
        EXPECT_EQ(at(*specific, row, Role::count).toInt(), counts[std::size_t(row)]) << row;
    }
    EXPECT_EQ(at(*generic, 0, Role::count).toInt(), 0) << "the generic list has no counts";

    // No exam, or one without sessions, keeps the counts as they were.
    menu.examUpdated(nullptr);
    menu.examUpdated(std::make_shared<exam::Exam>());
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(at(*specific, 3, Role::count).toInt(), 3);

    // The same exam object is changed and passed again, so the menu has to compare counts, not
    // pointers. A latest session without averages does change the row, unlike a missing session.
    exam->sessions.back().namedValues.clear();
    menu.examUpdated(exam);
    EXPECT_EQ(log.take(), QStringList{"change 3 [264]"});
}

} // namespace
} // namespace qov
