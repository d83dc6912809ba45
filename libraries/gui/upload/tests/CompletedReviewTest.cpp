// The review pages of a completed exam: the fixed pages, opening and closing, the sections
// of a category for the chosen session merged into the rows, and the tables.

#include "gui/upload/CompletedReview.h"
#include "core/enums/Names.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/testsupport/ModelLog.h"
#include "gui/upload/CompletedSections.h"
#include "gui/workflowmodels/review/ReviewModel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qov::upload {
namespace {

// The label is the tag's own name, which is also the key the exam stores its value under, so the
// tests can look for "patient id" in both places.
workflow::PatientField patientField(exam::KnownFields tag, workflow::FieldType type) {
    workflow::PatientField field;
    field.tag = tag;
    field.type = type;
    field.text = enums::toString(tag);
    return field;
}

// Supplies the review with its lookups for workflow, application name and probe name, and logs its
// two open and close signals. The workflow lookup reads the member at each call, so the workflow
// can be filled in after the review is constructed.
struct ReviewFixture {
    ReviewFixture()
        : review([this](const QString& application,
                        const QUuid&) { return application == "withForms" ? withForms : nullptr; },
                 [](const exam::Session& s) { return s.application; },
                 [](const exam::Session& s) { return s.probeModel; }) {
        auto workflow = std::make_shared<workflow::Workflow>();
        workflow->application = "withForms";
        using K = exam::KnownFields;
        using T = workflow::FieldType;
        // Only patient fields are defined. For a session of this application the indications
        // category therefore has no section, which the in-place test relies on.
        workflow->patient = {patientField(K::patientId, T::text),
                             patientField(K::dateInputType, T::text),
                             patientField(K::lmp, T::date)};
        withForms = workflow;
        QObject::connect(&review, &CompletedReview::examIDChanged,
                         [this](QUuid id) { log.push_back(id.isNull() ? "id null" : "id set"); });
        QObject::connect(&review, &CompletedReview::examOpenChanged,
                         [this](bool open) { log.push_back(open ? "open" : "closed"); });
    }

    // Builds two sessions on the same probe, of which only the second has a workflow. The argument
    // decides whether the lmp date, which is stored in any case, becomes a line.
    ExamPtr makeExam(const QString& dateInputType) const {
        auto exam = std::make_shared<exam::Exam>();
        exam->id = QUuid::createUuid();
        exam::Session plain;
        plain.id = QUuid::createUuid();
        plain.application = "plain";
        plain.probeModel = "P1";
        // Copying the first session keeps the probe, so the two choices differ only in the
        // application, as in "withForms (P1)".
        exam::Session forms = plain;
        forms.id = QUuid::createUuid();
        forms.application = "withForms";
        exam->sessions = {plain, forms};
        exam->patient.texts["patient id"] = "ID-7";
        exam->patient.texts["date input type"] = dateInputType;
        exam->patient.dates["lmp"] = QDate(2026, 2, 3);
        exam->indications.texts["notes"] = "first notes";
        return exam;
    }

    std::vector<std::string> take() { return std::exchange(log, {}); }

    workflow::WorkflowPtr withForms;
    CompletedReview review;
    std::vector<std::string> log;
};

// Reads the labels in row order, so one comparison checks which lines are there and how they are
// sorted.
QStringList labels(QAbstractItemModel* fields) {
    QStringList out;
    for (int row = 0; row < fields->rowCount(); ++row) {
        out << fields->index(row, 0).data(257).toString();
    }
    return out;
}

// A section hands out its nested list as a QObject pointer in a variant. The cast gives null if
// the row holds no model.
QAbstractItemModel* fieldModel(CompletedSections* sections, int row) {
    return qobject_cast<QAbstractItemModel*>(
        sections->index(row, 0).data(static_cast<int>(SectionRoles::fieldModel)).value<QObject*>());
}

// The pages exist before any exam is set and keep their models; setting or closing an exam only
// changes what those models contain.
TEST(CompletedReview, FourFixedPagesAndOpenClose) {
    ReviewFixture f;
    const auto tester = test::checkModel(&f.review);
    ASSERT_EQ(f.review.rowCount(), 4);
    const char* files[] = {"fields", "fields", "review", "fields"};
    // The review page sits between the sections, so the last page, row 3, shows category 2.
    QObject* models[] = {f.review.sections(0), f.review.sections(1), f.review.reviewModel(),
                         f.review.sections(2)};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(f.review.index(row, 0).data(257).toString(), files[row]);
        EXPECT_EQ(f.review.index(row, 0).data(258).value<QObject*>(), models[row]);
        // The review is the parent of its page models and so owns them; they live exactly as long
        // as it does.
        EXPECT_EQ(models[row]->parent(), &f.review);
    }
    EXPECT_EQ(f.review.uniqueSessions().value<workflow::UniqueSessions*>(),
              f.review.sessionChooser());
    EXPECT_EQ(f.review.sections(0)->title(), "Patient Demographics");
    EXPECT_TRUE(f.review.sections(0)->multipleColumns());
    EXPECT_EQ(f.review.sections(2)->title(), "Impressions");
    EXPECT_FALSE(f.review.sections(2)->multipleColumns());

    // Closing with nothing open still sends both signals, so receivers must accept a repeated
    // close.
    f.review.closeExam();
    EXPECT_EQ(f.take(), (std::vector<std::string>{"id null", "closed"}));
    int replays = 0;
    QObject::connect(&f.review, &CompletedReview::captureReplay,
                     [&](ExamPtr, QUuid) { ++replays; });
    // Without an exam there is nothing to replay, and the request is dropped.
    f.review.playCapture(QUuid::createUuid());
    EXPECT_EQ(replays, 0);

    const ExamPtr exam = f.makeExam("lmp");
    f.review.setExam(exam);
    EXPECT_EQ(f.take(), (std::vector<std::string>{"id set", "open"}));
    EXPECT_EQ(f.review.examID(), exam->id);
    // The exam has no captures, yet the request goes out: the id is passed on without being looked
    // up, so the receiver has to deal with an unknown one.
    f.review.playCapture(QUuid::createUuid());
    EXPECT_EQ(replays, 1);
    // Sessions with no workflow come first: demographics without a workflow, one notes line.
    EXPECT_EQ(f.review.sections(0)->rowCount(), 1);
    EXPECT_EQ(labels(fieldModel(f.review.sections(1), 0)), QStringList{"Notes"});
    EXPECT_EQ(fieldModel(f.review.sections(1), 0)->index(0, 0).data(258).toString(), "first notes");

    // Closing empties the sections as well, so no patient data stays on the pages.
    f.review.closeExam();
    EXPECT_EQ(f.review.sections(1)->rowCount(), 0);
}

// Switching sessions reuses rows and nested models as far as both have sections, and only the
// difference is inserted or removed. Views keep their place that way.
TEST(CompletedReview, ChosenSessionUpdatesSectionsInPlace) {
    ReviewFixture f;
    const ExamPtr exam = f.makeExam("edd");
    f.review.setExam(exam);
    CompletedSections* demographics = f.review.sections(0);
    CompletedSections* indications = f.review.sections(1);
    const auto t0 = test::checkModel(demographics);
    const auto t1 = test::checkModel(indications);
    ASSERT_EQ(demographics->rowCount(), 1);
    // Kept to compare the address after the switch: the same object must have taken the new lines.
    QAbstractItemModel* fieldsBefore = fieldModel(demographics, 0);
    test::SignalLog demographicsLog(demographics);
    test::SignalLog indicationsLog(indications);

    // The position is looked up because the order of the choices is not fixed here. The assertion
    // stops on -1, which would otherwise be selected below.
    const int forms = f.review.sessionChooser()->choices().indexOf("withForms (P1)");
    ASSERT_GE(forms, 0) << f.review.sessionChooser()->choices().join('|').toStdString();
    f.review.sessionChooser()->setSelected(forms);
    // As many sections: updated in place, keeping the models.
    EXPECT_EQ(fieldModel(demographics, 0), fieldsBefore);
    EXPECT_TRUE(demographicsLog.take().isEmpty()); // same title
    // The date input type is never a line; the lmp only when dates are entered by it.
    EXPECT_EQ(labels(fieldsBefore), QStringList{"patient id"});
    // The workflow has no indication fields: fewer sections remove the row.
    EXPECT_EQ(indicationsLog.take(), QStringList{"remove 0"});

    // There are two choices, so 1 - forms is the other one. Its single notes section comes back as
    // an insertion.
    f.review.sessionChooser()->setSelected(1 - forms);
    EXPECT_EQ(indicationsLog.take(), QStringList{"insert 0"});

    // The stored lmp date is the same in both exams; only the input type differs. With "edd" the
    // line was left out, with "lmp" it follows the patient id.
    ReviewFixture byLmp;
    byLmp.review.setExam(byLmp.makeExam("lmp"));
    byLmp.review.sessionChooser()->setSelected(
        byLmp.review.sessionChooser()->choices().indexOf("withForms (P1)"));
    EXPECT_EQ(labels(fieldModel(byLmp.review.sections(0), 0)), (QStringList{"patient id", "lmp"}));
}

// The categories in use are 0 to 2. Constructing with 3 is accepted and gives an empty title; the
// error comes only when a session is loaded.
TEST(CompletedSections, UnknownCategoryFailsOnLoad) {
    CompletedSections sections(3);
    EXPECT_TRUE(sections.title().isEmpty());
    try {
        sections.loadSession(exam::Exam(), exam::Session(), nullptr);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to load fields for category 3");
    }
}

// The first column sets the number of rows and their labels. A shorter column is filled with empty
// texts, and lines beyond the first column's length, such as "More", are not shown.
TEST(CompletedTable, RowsFollowTheFirstColumn) {
    auto line = [](const char* label, const char* value) {
        return ReviewField(label, ReviewField::Text, QString(value), {false, false},
                           {false, false});
    };
    const std::vector<report::FieldColumn> table{
        {"Left", {line("Size", "3"), line("Shape", "round"), line("Echo", "low")}},
        {"Right", {line("Size", "4")}},
        {"Extra",
         {line("Size", "5"), line("Shape", "oval"), line("Echo", "x"), line("More", "y")}}};
    CompletedTable model(table);
    const auto tester = test::checkModel(&model);
    EXPECT_EQ(model.header(), (QStringList{"Left", "Right", "Extra"}));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(1, 0).data(257).toString(), "Shape");
    // One text per column: "Right" has no second line and gives the empty middle entry.
    EXPECT_EQ(model.index(1, 0).data(258).toStringList(), (QStringList{"round", "", "oval"}));

    QStringList headers;
    QObject::connect(&model, &CompletedTable::headerChanged,
                     [&](const QStringList& h) { headers << h.join(','); });
    test::SignalLog log(&model);
    // Setting an equal table still resets the rows, but the header signal is sent only when the
    // column titles change.
    model.setTable(table);
    EXPECT_TRUE(headers.isEmpty());
    EXPECT_EQ(log.take(), QStringList{"reset"});
    // A first column without lines gives no rows, while its title still counts as a new header.
    model.setTable({{"Only", {}}});
    EXPECT_EQ(headers, QStringList{"Only"});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace qov::upload
