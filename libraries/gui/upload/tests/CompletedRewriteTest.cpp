// An exam finished while the images of its last capture are still being stored, which the
// store then refuses as a full disk does: the completed list takes the record written again
// without that capture, and what it sends or exports from then on carries only the captures
// that were stored.

#include "core/exam/ExamMetaTypes.h"
#include "core/qt/PropertyQt.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/upload/CompletedModel.h"
#include "gui/workflow/Workflow.h"

#include <QAbstractItemModel>
#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::upload::rewrite_test {
namespace {

// Both models in Wired take this one user property, which needs a QObject owner and a change
// signal to be built. The user starts as null, and the test never sets one.
class Users : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::UserPtr> user{this, &Users::userChanged, nullptr};
Q_SIGNALS:
    void userChanged(cloud::UserPtr user);
};

// Flattens the exam in session order, then capture order, so comparing the result checks number,
// order and identity at once. A null exam gives an empty list, which makes the comparison fail
// rather than crash.
std::vector<std::string> captureIds(const ExamPtr& exam) {
    std::vector<std::string> ids;
    if (exam) {
        for (const exam::Session& session : exam->sessions) {
            for (const exam::Capture& capture : session.captures) {
                ids.push_back(capture.id.toString().toStdString());
            }
        }
    }
    return ids;
}

exam::Capture newCapture() {
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    capture.contexts = {exam::Context{}};
    return capture;
}

struct Wired {
    Wired() {
        // As the application joins them.
        QObject::connect(&current, &model::CurrentExam::examCompleted, &completed,
                         &CompletedModel::addExam);
        QObject::connect(&current, &model::CurrentExam::endedExamRewritten, &completed,
                         &CompletedModel::replaceExam);
        QObject::connect(&completed, &CompletedModel::dicomUpload,
                         [this](ExamPtr exam, int) { sent.push_back(exam); });
        QObject::connect(&completed, &CompletedModel::mediaExport,
                         [this](const std::vector<ExamPtr>& exams, process::ExportFormat) {
                             exported.insert(exported.end(), exams.begin(), exams.end());
                         });
    }

    // Needs a started exam with at least one session, because the target is read from the
    // published record: its id and its last session. Each call makes a new cine id, so two
    // captures never share one.
    void capture(const exam::Capture& capture) {
        const ExamPtr exam = current.published();
        const model::CaptureTarget target{exam->id, exam->sessions.back().id};
        const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
        current.newCapture(model::CaptureType::image, capture, {}, cine,
                           ProbeRef("L7", "S1", boost::none), {}, target);
    }

    // The store is drained first, so that whatever its answers post to the event loop is delivered
    // by the second call.
    void settle() {
        storage.drain();
        test::drainEvents();
    }

    // Finds the row by exam id rather than by position. Without a match it returns an invalid
    // QVariant, which cloudStatusOf turns into 0, so the test asserts the row count separately.
    QVariant at(const QUuid& examID, CompletedRoles role) const {
        for (int row = 0; row < completed.rowCount(); ++row) {
            const QModelIndex index = completed.index(row, 0);
            if (index.data(static_cast<int>(CompletedRoles::examID)).toUuid() == examID) {
                return index.data(static_cast<int>(role));
            }
        }
        return {};
    }
    int cloudStatusOf(const QUuid& examID) const {
        return at(examID, CompletedRoles::cloudUploadStatus).toInt();
    }
    /// The pictures the row shows.
    int imagesOf(const QUuid& examID) const {
        // Gives -1 when the row is missing or its value is no item model, which keeps that case
        // apart from an empty image list, counted as 0.
        const auto* images = qobject_cast<QAbstractItemModel*>(
            at(examID, CompletedRoles::imageList).value<QObject*>());
        return images ? images->rowCount() : -1;
    }

    // The store and the users come before the two models, whose initialisers use them. The
    // constructor body connects signals once all the members exist.
    test::FakeStorage storage;
    Users users;
    model::CurrentExam current{[] { return true; }, &storage, FunctionQueue::create(&users),
                               users.user};
    CompletedModel completed{[] { return true; }, [](const ConfirmMessage&) { return true; },
                             users.user, [](const cloud::MaybeID&) { return QVariant(); }, 864000};
    // Filled by lambdas connected without a context object, so they run directly inside the emit
    // and the test can read the lists right after its calls.
    std::vector<ExamPtr> sent;
    std::vector<ExamPtr> exported;
};

TEST(CompletedRewrite, ARefusedCaptureOfAFinishedExamLeavesTheCompletedList) {
    Wired app;
    auto workflow = std::make_shared<workflow::Workflow>();
    workflow->id = QUuid::createUuid();
    workflow->application = "abdomen";
    app.current.startNewExam(workflow, ProbeRef("L7", "S1", boost::none), {}, "");
    const QUuid examID = app.current.examID();
    const exam::Capture kept = newCapture();
    app.capture(kept);
    // The first capture is settled before the failure is armed, so the refusal can only meet the
    // second one.
    app.settle();

    // Holding the store before the second capture keeps its answer outstanding while the exam
    // finishes. Without the hold, the refusal could arrive while the exam is still current.
    app.storage.hold();
    app.storage.failNext("storeImages", QStringLiteral("No space left on device"));
    const exam::Capture refused = newCapture();
    app.capture(refused);
    app.current.finishExam();
    // Checked without settling first: the row has to appear on finishing, not once the images are
    // stored.
    ASSERT_EQ(app.completed.rowCount(), 1);
    const int statusAtFinish = app.cloudStatusOf(examID);
    // A status the list shows before the answer stays.
    app.completed.updateExamStatus(std::make_shared<const std::map<QUuid, exam::StatusEntry>>(
        std::map<QUuid, exam::StatusEntry>{{examID, {4, QDateTime::currentDateTime(), {}}}}));
    const int statusBefore = app.cloudStatusOf(examID);
    // The two statuses must differ, or the later check could not tell a kept status from one the
    // rewrite had reset to its value at the finish.
    ASSERT_NE(statusBefore, statusAtFinish);
    ASSERT_EQ(app.imagesOf(examID), 2) << "shown before the answer";
    // Now the refusal is answered, and settling carries the rewritten record to the list: the row
    // goes from two images to one.
    app.storage.release();
    app.settle();

    const std::vector<std::string> stored{kept.id.toString().toStdString()};
    ASSERT_EQ(app.completed.rowCount(), 1);
    EXPECT_EQ(app.cloudStatusOf(examID), statusBefore);
    EXPECT_EQ(app.imagesOf(examID), 1);
    // Both requests come after the rewrite. The image count speaks only for what the row shows;
    // these show that the record handed on was replaced too.
    app.completed.dicomUploadExam(examID, 7);
    app.completed.mediaExportExam(examID, 0);
    ASSERT_EQ(app.sent.size(), 1u);
    EXPECT_EQ(app.sent[0]->id, examID);
    EXPECT_EQ(captureIds(app.sent[0]), stored);
    ASSERT_EQ(app.exported.size(), 1u);
    EXPECT_EQ(captureIds(app.exported[0]), stored);

    // Another exam's rewrite, or none, changes no row.
    app.completed.replaceExam(nullptr);
    // Its id is in no row, so the record must be ignored rather than added: the count stays 1
    // instead of becoming 2.
    auto stranger = std::make_shared<exam::Exam>();
    stranger->id = QUuid::createUuid();
    app.completed.replaceExam(stranger);
    EXPECT_EQ(app.completed.rowCount(), 1);
}

} // namespace
} // namespace qov::upload::rewrite_test

#include "CompletedRewriteTest.moc"
