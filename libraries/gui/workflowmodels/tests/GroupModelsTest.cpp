/*
 * Checks the models behind grouped exam entry by feeding them workflows and exams, then comparing
 * whole row lists and recorded signals. The GroupFieldsModel tests use its impressions and
 * indications variants, where a row is General or one group instance, with a title, an open flag
 * and a field form of its own. The GroupsModel tests follow which instances exist and which are
 * active. Recorded signals are emptied between steps, so an expectation covers just the calls
 * since the last emptying, and steps build on the state left by earlier ones.
 */
#include "gui/workflowmodels/entry/GroupFieldsModel.h"
#include "gui/workflowmodels/entry/GroupsModel.h"

#include "FormFixtures.h"
#include "core/testsupport/ModelLog.h"
#include "gui/workflow/tests/Printers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov {
namespace {

// Renders a row as its title plus " open" when its flag is set, so one list comparison checks
// count, order, titles and open state. An open row without a title gives " open".
QStringList groupRows(const QAbstractItemModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        out << index.data(GroupFieldsModel::displayTextRole).toString() +
                   (index.data(GroupFieldsModel::isOpenRole).toBool() ? " open" : "");
    }
    return out;
}

// Gives null when the row is missing or holds no FieldModel, so the row has to exist before the
// result is dereferenced.
FieldModel* fieldModel(const QAbstractItemModel& model, int row) {
    return qobject_cast<FieldModel*>(
        model.index(row, 0).data(GroupFieldsModel::fieldModelRole).value<QObject*>());
}

// The link to a group is its tag and index, not its name. The id is random, so a test that needs
// it must read it back from the measurement.
exam::Measurement measurementIn(const QString& tag, int index) {
    exam::Measurement m;
    m.id = QUuid::createUuid();
    m.group = exam::GroupRef{tag, index};
    return m;
}

/// An exam whose groups are the given ones, each with one measurement.
std::shared_ptr<exam::Exam> examWith(std::vector<exam::Group> groups) {
    auto exam = test::examWithSession("general");
    for (const exam::Group& group : groups) {
        exam->sessions.back().measurements.push_back(measurementIn(group.tag, group.index));
    }
    // Moved only after the loop, which still reads the tag and index of each group.
    exam->groups = std::move(groups);
    return exam;
}

TEST(GroupFieldsModel, RowsPerGroupInstanceInUse) {
    ImpressionsModel model("Impressions");
    const auto checks = test::checkModel(&model);
    // Even before a workflow is set there is one row, open and untitled.
    EXPECT_EQ(groupRows(model), QStringList{" open"});
    EXPECT_EQ(model.title(), "Impressions");
    test::SignalLog log(&model);

    model.setWorkflow(test::formsWorkflowPtr());
    EXPECT_EQ(groupRows(model), QStringList{"General open"});
    EXPECT_EQ(log.take(), QStringList{"change 0 [257]"});
    EXPECT_EQ(fieldModel(model, 0)->rowCount(), 1); // summary

    const exam::Group lesion1{"Lesion 1", "Ls1", "lesion", 0};
    const exam::Group follicle1{"Follicle 1", "Fo1", "follicle", 0}; // no impressions field
    const exam::Group unknown{"Cyst 1", "Cy1", "cyst", 0};           // not declared
    auto exam = examWith({lesion1, follicle1, unknown});
    // Added after examWith() has made the measurements, so none refers to Lesion 2 and the group
    // is listed without being used.
    exam->groups.push_back({"Lesion 2", "Ls2", "lesion", 1}); // not in use
    model.setExam(exam);
    EXPECT_EQ(groupRows(model), (QStringList{"General", "Lesion 1"}));
    // Setting the exam closes General, which is reported on row 0 before the lesion row is
    // inserted. Follicle and cyst get no row although both have a measurement.
    EXPECT_EQ(log.take(), (QStringList{"change 0 [259]", "insert 1"}));
    FieldModel* lesionFields = fieldModel(model, 1);
    EXPECT_EQ(lesionFields->rowCount(), 2);

    model.toggleGroup("Lesion 1");
    EXPECT_EQ(groupRows(model), (QStringList{"General", "Lesion 1 open"}));
    model.toggleGroup("Lesion 1");
    EXPECT_EQ(groupRows(model), (QStringList{"General", "Lesion 1"}));
    model.toggleGroup("Lesion 1");
    model.toggleGroup("General");
    EXPECT_EQ(groupRows(model), (QStringList{"General open", "Lesion 1"}));
    // The three lesion toggles open, close and reopen row 1, one signal each. Toggling General
    // then opens row 0 and closes row 1, since opening one row closes the other, which makes five
    // signals.
    EXPECT_EQ(log.take(), (QStringList{"change 1 [259]", "change 1 [259]", "change 1 [259]",
                                       "change 0 [259]", "change 1 [259]"}));

    // Edits in a row's form leave through the page under the grouped key.
    QSignalSpy updates(&model, &GroupFieldsModel::updateField);
    lesionFields->setField("margin", "smooth");
    ASSERT_EQ(updates.count(), 1);
    // The key joins group tag, instance index and field tag, so the same field in Lesion 1 and
    // Lesion 2 would not collide.
    EXPECT_EQ(updates.at(0).at(1).toString(), "lesion|0|margin");

    // The same groups in use under a new exam keep the rows.
    model.setExam(std::make_shared<exam::Exam>(*exam));
    EXPECT_TRUE(log.take().isEmpty());

    // Trashing the lesion's only measurement takes its row away; the open row is kept.
    auto trashed = std::make_shared<exam::Exam>(*exam);
    // The exam still lists Lesion 1 as a group; what ends its use is that its one measurement is
    // now in the trash.
    trashed->sessions.back().trash.push_back(trashed->sessions.back().measurements[0].id);
    model.setExam(trashed);
    EXPECT_EQ(groupRows(model), QStringList{"General open"});
    EXPECT_EQ(log.take(), QStringList{"remove 1"});

    model.setWorkflow(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(GroupFieldsModel, RowsFollowTheExamOrderAndRenames) {
    IndicationsModel model("Indications");
    const auto checks = test::checkModel(&model);
    // Works on a copy, so the fields added below do not reach the shared fixture workflow.
    auto workflow = std::make_shared<workflow::Workflow>(*test::formsWorkflowPtr());
    workflow->indications.push_back(
        {workflow::FieldType::text, "Size", "size", QString("ovary"), boost::none, {}});
    workflow->indications.push_back(
        {workflow::FieldType::text, "Count", "count", QString("lesion"), boost::none, {}});
    model.setWorkflow(workflow);
    model.setExam(examWith({{"Ovary 1", "Ov1", "ovary", 0}, {"Lesion 1", "Ls1", "lesion", 0}}));
    model.toggleGroup("Lesion 1");
    EXPECT_EQ(groupRows(model), (QStringList{"General", "Ovary 1", "Lesion 1 open"}));
    EXPECT_EQ(fieldModel(model, 2)->rowCount(), 1);

    // Positions are kept: the second row becomes Lesion 1 and stays open by its title.
    test::SignalLog log(&model);
    model.setExam(examWith({{"Lesion 1", "Ls1", "lesion", 0}}));
    EXPECT_EQ(groupRows(model), (QStringList{"General", "Lesion 1 open"}));
    // Row 1 turns from a closed Ovary 1 into an open Lesion 1, so both its title and its open flag
    // are reported. Only then is the surplus row 2 removed.
    EXPECT_EQ(log.take(), (QStringList{"change 1 [257,259]", "remove 2"}));
    // The form must follow the row's new group: "count" belongs to lesion, while the ovary form
    // held "size".
    EXPECT_EQ(fieldModel(model, 1)->index(0, 0).data(mainTagRole).toString(), "count");

    model.setExam(nullptr);
    // The open lesion row is gone with the exam, and General is open in its place.
    EXPECT_EQ(groupRows(model), QStringList{"General open"});
}

TEST(GroupFieldsModel, RowFormsHearThePageAndGoWithTheirRows) {
    // A QPointer turns null when its object is deleted, which lets the test watch lifetimes
    // without owning the forms. Both are declared outside the block so that they outlive the
    // model.
    QPointer<FieldModel> general;
    QPointer<FieldModel> lesion;
    {
        ImpressionsModel model("Impressions");
        model.setWorkflow(test::formsWorkflowPtr());
        model.setExam(examWith({{"Lesion 1", "Ls1", "lesion", 0}}));
        general = fieldModel(model, 0);
        lesion = fieldModel(model, 1);
        ASSERT_TRUE(general && lesion);
        EXPECT_EQ(general->parent(), nullptr);
        QSignalSpy loaded(lesion.data(), &FieldModel::examLoaded);
        QSignalSpy ended(general.data(), &FieldModel::examEnded);
        emit model.examLoaded();
        emit model.examEnded();
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_EQ(ended.count(), 1);

        // A removed row's form is released later, not at once.
        model.setExam(examWith({}));
        EXPECT_TRUE(lesion);
        // Deferred deletion needs an event loop, and none runs here, so the pending events are
        // delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(lesion);
        EXPECT_TRUE(general);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(general);
}

TEST(GroupsModel, InstancesAreNamedAndAnnouncedOnce) {
    GroupsModel groups;
    groups.setWorkflow(test::formsWorkflowPtr());
    QStringList events;
    QObject::connect(&groups, &GroupsModel::addGroup, [&](const exam::Group& g) {
        events << QString("add %1/%2/%3/%4").arg(g.name(), g.shortName(), g.tag).arg(g.index);
    });
    QObject::connect(&groups, &GroupsModel::activeGroupsChanged, [&](const ActiveGroups& active) {
        QStringList names;
        for (const auto& [tag, group] : active) {
            names << tag + ":" + group.name();
        }
        events << "active [" + names.join(',') + "]";
    });

    // Indexes start at 0 and names at 1, so index 1 becomes Lesion 2. Repeating the call for the
    // active instance is silent.
    groups.activateGroup({"lesion", 1});
    groups.activateGroup({"lesion", 1});
    EXPECT_EQ(events, (QStringList{"add Lesion 2/Ls2/lesion/1", "active [lesion:Lesion 2]"}));
    events.clear();

    groups.activateGroup({"ovary", 0});
    groups.activateGroup({"lesion", 1});
    // No group with this tag is declared, yet an instance is still created. Its name is " 1" and
    // its short name "1", as only the number is available.
    groups.activateGroup({"cyst", 0});
    EXPECT_EQ(events,
              (QStringList{"add Ovary 1/Ov1/ovary/0", "active [ovary:Ovary 1]",
                           "active [lesion:Lesion 2]", "add  1/1/cyst/0", "active [cyst: 1]"}));
    EXPECT_EQ(groups.groups().size(), 3u);
    events.clear();

    // This call must be silent: cyst is still active here, so an event would have listed it, and
    // both expected events are empty.
    groups.deactivateGroup("lesion");
    groups.deactivateGroup("cyst");
    groups.clearActiveGroups();
    groups.resetActiveGroups();
    EXPECT_EQ(events, (QStringList{"active []", "active []"}));
    events.clear();

    // The exam's list replaces the created instances; an instance it holds is not new.
    auto exam = std::make_shared<exam::Exam>();
    exam->groups = {{"Left lesion", "L", "lesion", 0}};
    // Ovary 1 was created earlier, so it is activated without a second add event. Setting the exam
    // then drops it and empties the active map.
    groups.activateGroup({"ovary", 0});
    groups.setExam(exam);
    groups.activateGroup({"lesion", 0});
    EXPECT_EQ(events,
              (QStringList{"active [ovary:Ovary 1]", "active []", "active [lesion:Left lesion]"}));
    events.clear();

    // Losing the exam clears both the instances and the active map, and the latter is announced
    // once.
    groups.setExam(nullptr);
    EXPECT_TRUE(groups.groups().empty());
    EXPECT_TRUE(groups.activeGroups().empty());
    EXPECT_EQ(events, QStringList{"active []"});
}

TEST(GroupsModel, SignalsReachStringConnections) {
    GroupsModel groups;
    // String connections match the signature text, so the full map type is spelled out instead of
    // the ActiveGroups alias. A mismatch would show up at run time as an invalid spy, not as a
    // compile error.
    QSignalSpy active(&groups, SIGNAL(activeGroupsChanged(std::map<QString, exam::Group>)));
    QSignalSpy added(&groups, SIGNAL(addGroup(exam::Group)));
    ASSERT_TRUE(active.isValid());
    groups.activateGroup({"lesion", 0});
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).value<ActiveGroups>().at("lesion").index, 0);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).value<exam::Group>().tag, "lesion");
}

} // namespace
} // namespace qov
