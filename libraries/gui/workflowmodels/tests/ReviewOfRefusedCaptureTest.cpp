// The review of the exam in progress while the store refuses captures: once a refusal is
// answered the review no longer lists the refused capture, among the pictures or in the
// trash.

#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/workflowmodels/review/ReviewImages.h"
#include "gui/workflowmodels/review/ReviewModel.h"
#include "gui/workflowmodels/review/ReviewSession.h"
#include "gui/workflowmodels/review/Trash.h"

#include "core/qt/PropertyQt.h"
#include "core/testsupport/EventLoop.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

namespace qov {

/// The signed-in user that the current exam stamps (none here).
class RefusedCaptureUser : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::UserPtr> user{this, &RefusedCaptureUser::userChanged, nullptr};

signals:
    void userChanged(cloud::UserPtr user);
};

namespace {

/// The capture ids a session row's picture list shows, as text.
std::vector<std::string> shown(const QAbstractItemModel& rows, int row) {
    // The role hands out a plain QObject pointer, so the cast also covers a row without a picture
    // model; the caller then gets an empty list.
    auto* images = qobject_cast<ReviewImages*>(
        rows.data(rows.index(row, 0), ReviewSession::imagesRole).value<QObject*>());
    std::vector<std::string> ids;
    if (!images) {
        return ids;
    }
    for (int i = 0; i < images->rowCount(); ++i) {
        ids.push_back(images->data(images->index(i, 0), ReviewImages::imageIDRole)
                          .toUuid()
                          .toString()
                          .toStdString());
    }
    return ids;
}

TEST(ReviewOfRefusedCapture, TheRefusedCaptureLeavesThePicturesAndTheTrash) {
    resources::initialise();
    test::FakeStorage storage;
    RefusedCaptureUser owner;
    // Declared after the store and the user because it is given both; locals go in reverse order,
    // so the exam is destroyed before either.
    model::CurrentExam exam([] { return true; }, &storage, FunctionQueue::create(&owner),
                            owner.user);
    ReviewModel review;
    // Connected before startNewExam, so the review receives the first published exam as well as
    // the later ones.
    QObject::connect(&exam, &model::CurrentExam::examUpdated, &review,
                     [&review](const ExamPtr& e) { review.setExam(e); });
    exam.startNewExam(nullptr, ProbeRef("L7", "S1", boost::none), boost::none, QString());
    // Reads the published exam on each call, so the capture goes to the session that is last at
    // that moment. The id is made here, which lets the test name a capture before the store has
    // answered.
    const auto capture = [&] {
        exam::Capture taken;
        taken.id = QUuid::createUuid();
        taken.contexts = {exam::Context{}};
        const ExamPtr current = exam.published();
        exam.newCapture(model::CaptureType::image, taken, {},
                        {QUuid::createUuid(), QDateTime::currentDateTime()},
                        ProbeRef("L7", "S1", boost::none), {},
                        {current->id, current->sessions.back().id});
        return taken.id;
    };

    // With answers held back, all three captures are listed while their outcome is still open.
    storage.hold();
    const QUuid kept = capture();
    // Armed right before the capture it is meant for; `kept` was handed over earlier and is stored
    // normally.
    storage.failNext("storeImages", QStringLiteral("No space left on device"));
    const QUuid refused = capture();
    storage.failNext("storeImages", QStringLiteral("No space left on device"));
    const QUuid trashed = capture();
    exam.trashCapture(trashed);
    // Proves that the refused captures were listed at first. Without this, a model that never
    // showed them would pass the checks at the end.
    ASSERT_EQ(shown(review, 0), (std::vector<std::string>{kept.toString().toStdString(),
                                                          refused.toString().toStdString()}));
    ASSERT_EQ(review.trash()->captureCount(), 1);

    // The order matters: the answers are let go, then waited for, and only then does this thread
    // run the events they posted.
    storage.release();
    storage.drain();
    test::drainEvents();
    EXPECT_EQ(shown(review, 0), std::vector<std::string>{kept.toString().toStdString()});
    EXPECT_EQ(review.trash()->captureCount(), 0);
    EXPECT_TRUE(shown(*review.trash(), 0).empty());
}

} // namespace
} // namespace qov

#include "ReviewOfRefusedCaptureTest.moc"
