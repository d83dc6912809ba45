/*
 * Checks the figures derived from the current exam and the naming helpers that turn an exam into
 * display text. The statistics object is fed from two sides, an exam passed in by setExam and an
 * observed list of mandatory fields, and either can change its results. Signal spies are attached
 * before the first exam is set, so their totals cover every change and show that repeated input
 * stays silent.
 */
#include "gui/exammodels/ExamStats.h"

#include "gui/exammodels/Naming.h"
#include "gui/exammodels/tests/ExamSources.h"
#include "resources/Resources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

// Stands in for the owner of the mandatory field list. Because Q_OBJECT is used in a source file,
// the generated moc file has to be included at the end. Declare it before the ExamStats that
// observes its property, so that it is destroyed after it.
class Mandatory : public QObject {
    Q_OBJECT
public:
    PropertyQt<QStringList> fields{this, &Mandatory::fieldsChanged, QStringList()};
signals:
    void fieldsChanged(QStringList fields);
};

// A range on the context is what makes a capture count as a cine; without one it counts as an
// image.
exam::Capture cine() {
    exam::Capture capture = test::captureShowing({});
    capture.contexts[0].range = exam::ImageRange{};
    return capture;
}

TEST(ExamStats, CountsLiveCapturesAndSignalsOnlyChanges) {
    Mandatory mandatory;
    ExamStats stats(mandatory.fields);
    QSignalSpy images(&stats, &ExamStats::imageCountChanged);
    QSignalSpy captures(&stats, &ExamStats::captureCountChanged);
    QSignalSpy names(&stats, &ExamStats::patientNameChanged);

    exam::Exam exam;
    exam.sessions.resize(2);
    const exam::Capture image = test::captureShowing({});
    exam.sessions[0].captures = {image, cine()};
    exam.sessions[1].captures = {test::captureShowing({}), cine()};
    // Trash holds ids while the capture itself stays in the session, so counting must skip it: two
    // images and one of the two cines give 3.
    exam.sessions[1].trash = {exam.sessions[1].captures[1].id};
    exam.patient.texts = {{"last name", "Doe"}, {"first name", "Jane"}, {"middle name", "Q"}};
    const auto shared = std::make_shared<const exam::Exam>(exam);
    stats.setExam(shared);
    EXPECT_EQ(stats.imageCount(), 2);
    EXPECT_EQ(stats.cineCount(), 1);
    EXPECT_EQ(stats.captureCount(), 3);
    EXPECT_TRUE(stats.capturesExist());
    EXPECT_EQ(stats.patientName(), "Doe, Jane Q");
    // Setting the same exam again must not signal, so each spy stays at 1.
    stats.setExam(shared);
    EXPECT_EQ(images.count(), 1);
    EXPECT_EQ(captures.count(), 1);
    EXPECT_EQ(names.count(), 1);

    exam.sessions[1].trash.clear(); // restored: counted again
    stats.setExam(std::make_shared<const exam::Exam>(exam));
    EXPECT_EQ(stats.cineCount(), 2);
    EXPECT_EQ(captures.count(), 2);

    stats.setExam(nullptr);
    EXPECT_EQ(stats.captureCount(), 0);
    EXPECT_FALSE(stats.capturesExist());
    EXPECT_EQ(stats.patientName(), "");
}

TEST(ExamStats, MandatoryFieldsAreFilledByATextOrAValidDate) {
    Mandatory mandatory;
    ExamStats stats(mandatory.fields);
    QSignalSpy complete(&stats, &ExamStats::fieldsCompleteChanged);
    EXPECT_FALSE(stats.fieldsComplete()); // no exam
    exam::Exam exam;
    stats.setExam(std::make_shared<const exam::Exam>(exam));
    EXPECT_TRUE(stats.fieldsComplete()); // nothing mandatory
    // Changing the list alone triggers a new evaluation; the exam is not set again.
    mandatory.fields.set(QStringList{"patient id", "date of birth"});
    EXPECT_FALSE(stats.fieldsComplete());
    exam.patient.texts["patient id"] = "P-1";
    // The key is present but 30 February gives an invalid QDate, so the field still counts as
    // unfilled even though the patient id is now there.
    exam.patient.dates["date of birth"] = QDate(2026, 2, 30); // invalid
    stats.setExam(std::make_shared<const exam::Exam>(exam));
    EXPECT_FALSE(stats.fieldsComplete());
    exam.patient.dates["date of birth"] = QDate(1990, 2, 3);
    stats.setExam(std::make_shared<const exam::Exam>(exam));
    EXPECT_TRUE(stats.fieldsComplete());
    // The three changes are true for the empty exam, false when the list arrives, and true with
    // the valid date; the invalid date changed nothing.
    EXPECT_EQ(complete.count(), 3);
}

TEST(Naming, NamesTimesAndWorkflows) {
    exam::FieldInfo fields;
    // The comma appears only when a last name is followed by another part, and empty parts leave
    // no stray spaces.
    const struct {
        const char* last;
        const char* first;
        const char* middle;
        const char* name;
    } names[] = {{"Doe", "Jane", "", "Doe, Jane"},
                 {"", "Jane", "Q", "Jane Q"},
                 {"Doe", "", "Q", "Doe, Q"},
                 {"", "", "", ""}};
    for (const auto& n : names) {
        fields.texts = {{"operator last name", n.last},
                        {"operator first name", n.first},
                        {"operator middle name", n.middle}};
        EXPECT_EQ(naming::operatorName(fields), n.name);
    }
    EXPECT_EQ(naming::patientName(ExamPtr()), "");
    EXPECT_FALSE(naming::examTime(ExamPtr()).isValid());

    resources::initialise();
    exam::Exam exam;
    for (const char* application : {"sample", "unknown-app", "sample", "sampleLinear"}) {
        exam::Session session;
        session.application = application;
        // The size is read before the push, so the four sessions start on 1 to 4 January.
        session.start = QDateTime(QDate(2026, 1, exam.sessions.size() + 1), QTime(9, 0));
        exam.sessions.push_back(session);
    }
    const auto shared = std::make_shared<const exam::Exam>(exam);
    // The second "sample" session adds no second name, order follows first appearance, and an
    // application without a known name is shown by its id.
    EXPECT_EQ(naming::workflowNames(shared), "Sample General, unknown-app, Sample Linear");
    EXPECT_EQ(naming::examTime(shared), QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
}

} // namespace
} // namespace qov::model

#include "ExamStatsTest.moc"
