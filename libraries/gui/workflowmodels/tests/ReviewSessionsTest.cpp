/*
 * Checks the session rows that ReviewModel builds from an exam, and the parallel rows of its
 * trash. Each test hands exams to setExam and compares the logged row signals, the role data and
 * the identity of the content models held by the rows. Rows are matched by session position, so
 * equal content leaves rows and content models alone, and a null exam empties both lists. Content
 * models outlive their row until deferred deletion runs.
 */
#include "gui/workflowmodels/review/ReviewAverages.h"
#include "gui/workflowmodels/review/ReviewImages.h"
#include "gui/workflowmodels/review/ReviewMeasurements.h"
#include "gui/workflowmodels/review/ReviewModel.h"
#include "gui/workflowmodels/review/Trash.h"

#include "ReviewFixtures.h"

#include "core/testsupport/ModelLog.h"
#include "resources/Resources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov {
namespace {

using test::capture;
using test::examOf;
using test::fixedId;

class ReviewSessions : public ::testing::Test {
protected:
    // Runs before each test, so initialise is called repeatedly when the tests share a process and
    // has to bear that.
    void SetUp() override { resources::initialise(); }

    // Gives null both for a role without data and for a role that holds a null pointer; a test
    // that must tell these apart looks at the QVariant itself.
    static QObject* objectAt(const QAbstractItemModel& model, int row, int role) {
        return model.data(model.index(row, 0), role).value<QObject*>();
    }

    // Session 1 has captures 1 and 2, with 2 in the trash. A trashed capture stays in `captures`
    // and is only named by id in `trash`, so this session shows one picture and one trashed
    // capture.
    static std::vector<exam::Session> threeSessions() {
        std::vector<exam::Session> sessions{test::session(1), test::session(2), test::session(3)};
        sessions[0].captures = {capture(1), capture(2)};
        sessions[0].trash = {fixedId(2)};
        return sessions;
    }
};

TEST_F(ReviewSessions, RowsFollowTheExamBySessionPosition) {
    ReviewModel model;
    const auto checks = test::checkModel(&model);
    test::SignalLog log(&model);
    EXPECT_EQ(model.title(), "Captures");

    const ExamPtr first = examOf(threeSessions());
    model.setExam(first);
    EXPECT_EQ(log.take(), QStringList{"insert 0..2"});
    EXPECT_EQ(model.data(model.index(0, 0), ReviewSession::applicationRole).toString(),
              "Sample General");
    EXPECT_EQ(model.data(model.index(0, 0), ReviewSession::probeRole).toString(), "C3");
    QObject* images = objectAt(model, 0, ReviewSession::imagesRole);
    ASSERT_NE(qobject_cast<ReviewImages*>(images), nullptr);
    EXPECT_EQ(qobject_cast<ReviewImages*>(images)->rowCount(), 1);

    // The same exam object, then an equal copy: nothing changes, the models stay.
    model.setExam(first);
    // The copy is a different object with the same content, so the comparison cannot rest on the
    // pointer alone.
    model.setExam(std::make_shared<exam::Exam>(*first));
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(objectAt(model, 0, ReviewSession::imagesRole), images);

    auto sessions = threeSessions();
    sessions[1].start = sessions[1].start.addSecs(60);
    model.setExam(examOf(sessions));
    EXPECT_EQ(log.take(), QStringList{"change 1 [258]"});

    // `sessions` still has the shifted start time that the model already shows, so the removal is
    // the only difference.
    sessions.pop_back();
    model.setExam(examOf(sessions));
    EXPECT_EQ(log.take(), QStringList{"remove 2"});

    // A null exam resets the model instead of removing rows one by one.
    model.setExam(nullptr);
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_EQ(model.trash()->rowCount(), 0);
}

TEST_F(ReviewSessions, TrashRowsHaveNoReportModelsAndCountTheTrashedCaptures) {
    ReviewModel model;
    model::Trash* trash = qvariant_cast<model::Trash*>(model.trashModel());
    ASSERT_EQ(trash, model.trash());
    const auto checks = test::checkModel(trash);
    QSignalSpy counts(trash, &model::Trash::captureCountChanged);

    auto sessions = threeSessions();
    sessions[1].captures = {capture(3)};
    sessions[1].trash = {fixedId(3), fixedId(77)}; // an id that names no capture does not count
    model.setExam(examOf(sessions));
    // Each session has a trash row, even session 3, which has nothing in the trash.
    ASSERT_EQ(trash->rowCount(), 3);
    EXPECT_EQ(trash->captureCount(), 2);
    ASSERT_EQ(counts.size(), 1);

    for (int role : {ReviewSession::reportImagesRole, ReviewSession::datingRole,
                     ReviewSession::averagesRole, ReviewSession::calculationsRole}) {
        // The role has to exist and hold a null object: a valid QVariant around a null pointer,
        // not an empty QVariant.
        const QVariant value = trash->data(trash->index(0, 0), role);
        EXPECT_TRUE(value.isValid()) << role;
        EXPECT_EQ(value.value<QObject*>(), nullptr) << role;
        EXPECT_NE(objectAt(model, 0, role), nullptr) << role;
    }
    EXPECT_NE(
        qobject_cast<ReviewMeasurements*>(objectAt(*trash, 2, ReviewSession::measurementsRole)),
        nullptr);
    // This is capture 2; the picture list of the same session in the review holds capture 1.
    EXPECT_EQ(
        qobject_cast<ReviewImages*>(objectAt(*trash, 0, ReviewSession::imagesRole))->rowCount(), 1);
    EXPECT_FALSE(trash->data(trash->index(0, 0), 266).isValid());
    EXPECT_EQ(trash->roleNames().value(265), "images");

    // The count stays 2, so there is no second signal. The null exam then takes it to 0 and does
    // signal.
    model.setExam(examOf(sessions));
    EXPECT_EQ(counts.size(), 1);
    model.setExam(nullptr);
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts.at(1).at(0).toInt(), 0);
}

// An application or probe that cannot be looked up falls back to the text in the session, so older
// exams still show something.
TEST_F(ReviewSessions, NamesTheCatalogueLacksShowAsStored) {
    ReviewModel model;
    auto sessions = threeSessions();
    sessions[0].application = "retired app";
    sessions[0].probeModel = "Z9";
    model.setExam(examOf(sessions));
    EXPECT_EQ(model.data(model.index(0, 0), ReviewSession::applicationRole).toString(),
              "retired app");
    EXPECT_EQ(model.data(model.index(0, 0), ReviewSession::probeRole).toString(), "Z9");
}

TEST_F(ReviewSessions, ARowReleasesContentModelsLater) {
    ReviewModel model;
    model.setExam(examOf(threeSessions()));
    // A QPointer turns null when its object is deleted, so it can be tested after the row has
    // gone.
    QPointer<QObject> averages = objectAt(model, 0, ReviewSession::averagesRole);
    model.setExam(nullptr);
    EXPECT_FALSE(averages.isNull());
    // No event loop runs in the test, so the deferred deletions have to be delivered by hand; a
    // null receiver covers all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(averages.isNull());
}

} // namespace
} // namespace qov
