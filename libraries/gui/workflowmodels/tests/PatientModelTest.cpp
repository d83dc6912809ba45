/*
 * Checks the editable patient form and the read-only list of the remaining patient data. The form
 * is driven in two ways, through the observables of a settings object and through its own setters,
 * and the tests compare role values with the recorded signals to see that real changes are
 * announced and repeated values are not. The read-only view combines an exam with the form's field
 * list and shows known values that the form does not edit.
 */
#include "gui/workflowmodels/entry/PatientModel.h"
#include "gui/workflowmodels/entry/PatientReadOnly.h"

#include "FormFixtures.h"
#include "core/testsupport/ModelLog.h"
#include "gui/workflow/tests/Printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::test {

/// The owner of the two observables a patient form follows.
class PatientSettings : public QObject {
    Q_OBJECT

public:
    // Names the owner and the signal that reports a change, and starts with one mandatory tag, so
    // "patient id" is mandatory before a test sets anything.
    PropertyQt<QStringList> mandatory{this, &PatientSettings::mandatoryChanged,
                                      QStringList{"patient id"}};
    PropertyQt<bool> operatorId{this, &PatientSettings::operatorIdChanged, false};

signals:
    void mandatoryChanged(QStringList mandatory);
    void operatorIdChanged(bool visible);
};

} // namespace qov::test

namespace qov {
namespace {

// Finds a row by its tag instead of a fixed position, and returns -1 when no row has it.
int patientRowOf(const QAbstractItemModel& model, const QString& tag) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(mainTagRole).toString() == tag) {
            return row;
        }
    }
    return -1;
}

// A tag without a row leads to an invalid index and so to false. A false result alone therefore
// does not show that the row exists.
bool roleOf(const QAbstractItemModel& model, const QString& tag, int role) {
    return model.index(patientRowOf(model, tag), 0).data(role).toBool();
}

// The member order matters: the model is built from the settings' observables and the checker from
// the model, and destruction runs the other way round.
struct PatientModelTest : ::testing::Test {
    test::PatientSettings settings;
    PatientModel model{settings.mandatory, settings.operatorId};
    std::unique_ptr<QAbstractItemModelTester> checks = test::checkModel(&model);

    void SetUp() override { model.setWorkflow(test::formsWorkflowPtr()); }
};

TEST_F(PatientModelTest, OperatorIdRowFollowsItsFlag) {
    EXPECT_EQ(model.title(), "Patient Demographics");
    EXPECT_FALSE(roleOf(model, "operator id", isVisibleRole));
    EXPECT_TRUE(roleOf(model, "patient id", isVisibleRole));
    test::SignalLog log(&model);
    settings.operatorId.set(true);
    // The change is announced for all seven rows, 0 to 6, although only the operator id row looks
    // different.
    EXPECT_EQ(log.take(), QStringList{"change 0..6 [258]"});
    EXPECT_TRUE(roleOf(model, "operator id", isVisibleRole));
    // The observable has already turned the flag on, so setting the same value directly must be
    // silent.
    model.setOperatorIDVisibility(true);
    EXPECT_TRUE(log.take().isEmpty());
    // Rules never hide it while the flag is on, and never show it while it is off.
    model.setField("date input type", "something");
    EXPECT_TRUE(roleOf(model, "operator id", isVisibleRole));
    // Here the setter alone hides the row while the observable still holds true: the value that
    // reached the model last counts.
    model.setOperatorIDVisibility(false);
    EXPECT_FALSE(roleOf(model, "operator id", isVisibleRole));
}

TEST_F(PatientModelTest, MandatoryTagsMatchExactly) {
    EXPECT_TRUE(roleOf(model, "patient id", isMandatoryRole));
    test::SignalLog log(&model);
    settings.mandatory.set({"Patient ID", "last name"});
    EXPECT_EQ(log.take(), QStringList{"change 0..6 [265]"});
    // "Patient ID" differs from the tag "patient id" in case only, and that is enough to lose the
    // mandatory mark.
    EXPECT_FALSE(roleOf(model, "patient id", isMandatoryRole));
    EXPECT_TRUE(roleOf(model, "last name", isMandatoryRole));

    model.setMandatoryFields({"Patient ID", "last name"});
    EXPECT_TRUE(log.take().isEmpty());
    // The same tags in another order count as a new list, since the comparison respects order.
    model.setMandatoryFields({"last name", "Patient ID"});
    EXPECT_EQ(log.take(), QStringList{"change 0..6 [265]"});
}

TEST_F(PatientModelTest, WorklistsAnnounceChangesOnly) {
    QSignalSpy lists(&model, &PatientModel::worklistsChanged);
    QSignalSpy servers(&model, &PatientModel::worklistServersChanged);
    EXPECT_FALSE(model.worklists().isValid());
    model.setWorklists(QVariant(QStringList{"a"}));
    // An equal value in a new QVariant is no change, so the spy on the lists records one signal
    // for two calls.
    model.setWorklists(QVariant(QStringList{"a"}));
    model.setWorklistServers(QVariant(2));
    ASSERT_EQ(lists.count(), 1);
    EXPECT_EQ(lists.at(0).at(0), QVariant(QStringList{"a"}));
    EXPECT_EQ(servers.count(), 1);
    EXPECT_EQ(model.worklistServers(), QVariant(2));
}

QStringList patientRows(const QAbstractItemModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out << model.index(row, 0).data(workflow::PatientReadOnly::displayTextRole).toString() +
                   "=" + model.index(row, 0).data(workflow::PatientReadOnly::valueRole).toString();
    }
    return out;
}

TEST(PatientReadOnly, ShowsOnlyWhatTheFormDoesNotEdit) {
    using workflow::FieldType;
    using workflow::PatientField;
    auto fields = std::make_shared<const std::vector<PatientField>>(std::vector<PatientField>{
        {FieldType::text, "Patient ID", exam::KnownFields::patientId, {}},
        {FieldType::text, "Last Name", exam::KnownFields::lastName, {}},
        {FieldType::date, "Date of Birth", exam::KnownFields::dateOfBirth, {}}});
    auto exam = std::make_shared<exam::Exam>();
    // The first two texts are edited by the form and so left out of the view. "date input type"
    // and "favourite colour" are not form fields, yet they get no row either.
    exam->patient.texts = {{"patient id", "P1"},
                           {"last name", "Doe"},
                           {"requested procedure description", "Pelvis"},
                           {"date input type", "lmp"},
                           {"favourite colour", "blue"}};
    exam->patient.dates = {{"date of birth", QDate(1990, 6, 15)},
                           {"study date", QDate(2024, 3, 5)}};
    exam->patient.integers = {{"patient weight", 72}};
    exam->patient.dateTimes = {{"study time", QDateTime(QDate(2024, 3, 5), QTime(9, 30))}};
    exam->patient.flags = {{"pregnancy status", true}, {"allergies", false}};

    workflow::PatientReadOnly view;
    const auto checks = test::checkModel(&view);
    test::SignalLog log(&view);
    view.setExam(exam);
    // An exam alone gives no rows; the view waits for the form's field list to know what to leave
    // out.
    EXPECT_EQ(view.rowCount(), 0);
    view.setPatientFields(fields);
    // Rows come by kind of value: texts, dates, integers, date-times, flags. Allergies precedes
    // Pregnancy Status although it was given second. 5 March 2024 is shown as 3/5/24.
    EXPECT_EQ(patientRows(view),
              (QStringList{"Requested Procedure Description=Pelvis", "Study Date=3/5/24",
                           "Patient Weight=72", "Study Time=3/5/24 9:30 AM", "Allergies=false",
                           "Pregnancy Status=true"}));
    EXPECT_EQ(view.roleNames().value(258), "value");
    EXPECT_FALSE(view.index(0, 0).data(259).isValid());
    // Drops the signals of the initial filling, so that the next check sees only what follows.
    log.take();

    // Equal content under other pointers changes nothing.
    view.setExam(std::make_shared<exam::Exam>(*exam));
    view.setPatientFields(std::make_shared<const std::vector<PatientField>>(*fields));
    EXPECT_TRUE(log.take().isEmpty());

    auto edited = std::make_shared<exam::Exam>(*exam);
    // A single changed value rebuilds the view with a reset instead of reporting one row.
    edited->patient.flags["allergies"] = true;
    view.setExam(edited);
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_TRUE(patientRows(view).contains("Allergies=true"));

    // Without a field list the view is empty again, even though the exam is still set.
    view.setPatientFields(nullptr);
    EXPECT_EQ(view.rowCount(), 0);
}

} // namespace
} // namespace qov

#include "PatientModelTest.moc"
