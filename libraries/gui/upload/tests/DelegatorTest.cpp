/*
 * Drives the delegator through its queue: exams are taken in while offline, started at a tick once
 * online, requeued, marked complete, or cut off by its destruction. Each test scripts answers or
 * failures in the fake store, calls the delegator, then runs the event loop until the store's
 * calls or the recorded texts show the expected step. A store call such as loadShare stands for
 * one started chain, so counting it shows how many ran. Since absence can't be waited for, tests
 * let a few more ticks pass before checking that nothing further happened.
 */
#include "Fixture.h"

#include "core/testsupport/LogRecords.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

namespace qov::upload::test {
namespace {

using Events = std::vector<std::string>;

std::vector<qov::test::FakeStorage::Call> marks(const qov::test::FakeUploadStore& store) {
    return store.callsOf("setExamStatus");
}

std::size_t count(const std::vector<std::string>& calls, const std::string& op) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), op));
}

TEST(CloudDelegator, QueuesExamsAndStartsThemAtATickWhileOnline) {
    DelegatorTest t(false);
    ExamBuilder b;
    b.addSession(0);
    // ptr() copies the exam, so this record keeps its single session when the builder adds another
    // below.
    const ExamPtr first = b.ptr();
    b.addSession(0);
    const ExamPtr second = b.ptr(); // the same exam again, now with two sessions
    t.delegator->uploadExam(first);
    t.delegator->uploadExam(second);
    ASSERT_TRUE(t.until([&] { return marks(t.store).size() == 2; }));
    for (const auto& mark : marks(t.store)) {
        EXPECT_EQ(mark.examID, b.exam.id);
        EXPECT_EQ(mark.status, 2);
        EXPECT_FALSE(mark.note);
    }
    // Both calls are announced, yet they share one queue entry, which is why the two upload ids
    // below are equal.
    EXPECT_EQ(t.take(), (Events{"add", "add"}));
    ASSERT_EQ(t.uploadIDs.size(), 2u);
    EXPECT_EQ(t.uploadIDs[0], t.uploadIDs[1]);
    EXPECT_FALSE(t.uploadIDs[0].isNull());

    // Offline: ticks pass and nothing is loaded.
    ASSERT_TRUE(t.ticks(3));
    EXPECT_TRUE(t.store.uploadCalls().empty());

    QSignalSpy changed(t.delegator.get(), &CloudDelegator::isOnlineChanged);
    t.source.online.set(true);
    // Setting the same value again must not signal, hence one change for two calls.
    t.source.online.set(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(t.delegator->isOnline());
    // One chain for both calls, with the exam given last: two series ask for images.
    ASSERT_TRUE(t.until([&] { return t.store.imageRequests().size() >= 2; }));
    // Extra ticks give a wrongly started second chain time to show. Two image requests mean only
    // the later record ran; running both would make 1 + 2 = 3.
    ASSERT_TRUE(t.ticks(3));
    EXPECT_EQ(count(t.store.uploadCalls(), "loadShare"), 1u);
    EXPECT_EQ(t.store.imageRequests().size(), 2u);

    // Both series are without items: each ends once the cloud holds it.
    const auto succeeded = [&] {
        // take() hands out each text once, so a poll counts only the new ones and the caller has
        // to add them up: polls of 1, 0 and 1 reach 2.
        const Events events = t.take();
        return std::count_if(events.begin(), events.end(),
                             [](const std::string& e) { return e.rfind("succeeded ", 0) == 0; });
    };
    long ended = 0;
    ASSERT_TRUE(t.until([&] { return (ended += succeeded()) == 2; }));

    // Once its chain started, the exam is a new upload.
    t.delegator->uploadExam(first);
    EXPECT_EQ(t.take(), (Events{"add"}));
    EXPECT_NE(t.uploadIDs.back(), t.uploadIDs.front());
}

TEST(CloudDelegator, StartsQueuedExamsInAscendingIdOrder) {
    DelegatorTest t(false);
    std::vector<QUuid> ids;
    for (int i = 0; i < 4; ++i) {
        ExamBuilder b;
        b.addSession(0);
        ids.push_back(b.exam.id);
        t.delegator->uploadExam(b.ptr());
    }
    // Each chain fails at its cine load, naming its exam: the store answers in call order.
    std::vector<QUuid> started;
    t.store.failUploadNext("loadCines", "x");
    t.store.failUploadNext("loadCines", "x");
    t.store.failUploadNext("loadCines", "x");
    t.store.failUploadNext("loadCines", "x");
    QObject::connect(t.delegator.get(), &CloudDelegator::failed,
                     [&](QUuid, QUuid exam, QUuid) { started.push_back(exam); });
    // Going online only after all four are queued lets the delegator choose among them, instead of
    // starting each as it comes.
    t.source.online.set(true);
    ASSERT_TRUE(t.until([&] { return started.size() == 4; }));
    // The ids are random, so starting in the order of the calls would match the sorted list only
    // by chance, in 1 of 24 runs.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(started, ids);
}

TEST(CloudDelegator, RequeueKeepsAQueuedEntryAndMarksComplete) {
    DelegatorTest t(false);
    ExamBuilder b;
    b.addSession(0);
    t.delegator->uploadExam(b.ptr());
    const QUuid upload = t.uploadIDs.back();
    t.delegator->requeueExam(b.ptr(), QUuid::createUuid()); // queued already: kept

    ExamBuilder other;
    other.addSession(0);
    // Reuses the first exam's upload id on purpose: entries are told apart by exam, so completing
    // this one must leave the first queued.
    t.delegator->requeueExam(other.ptr(), upload);
    ASSERT_TRUE(t.until([&] { return marks(t.store).size() == 1; }));
    EXPECT_EQ(t.take(), Events{"add"}); // no mark and no announcement for a requeue

    t.delegator->markExamComplete(other.exam.id);
    ASSERT_TRUE(t.until([&] { return marks(t.store).size() == 2; }));
    EXPECT_EQ(marks(t.store)[1].status, 1);
    EXPECT_EQ(marks(t.store)[1].examID, other.exam.id);

    // Only the first exam starts, under its own upload id.
    t.store.failUploadNext("loadCines", "gone");
    t.source.online.set(true);
    // The chain fails before it has any items, so the failure carries the exam's id in the item's
    // place.
    ASSERT_TRUE(t.untilRecorded("failed " + t.name(b.exam.id)));
    // The last id recorded came with the failure. It is still the one from uploadExam, not the
    // random one offered by the first requeue.
    EXPECT_EQ(t.uploadIDs.back(), upload);
    ASSERT_TRUE(t.ticks(2));
    EXPECT_EQ(count(t.store.uploadCalls(), "loadShare"), 1u);
}

// Refused in its answer or by a throw, alike.
TEST(CloudDelegator, AFailedStatusMarkIsLoggedAndTheUploadGoesOn) {
    for (const bool thrown : {false, true}) {
        SCOPED_TRACE(thrown ? "thrown" : "answered");
        // Created before the delegator and destroyed after it. Both are new in each pass, so the
        // second pass sees no records or calls from the first.
        const qov::test::LogRecords fatal(log::Level::fatal);
        DelegatorTest t;
        ExamBuilder b;
        b.addSession(0);
        if (thrown) {
            t.store.throwNext("setExamStatus", "read-only");
        } else {
            t.store.failNext("setExamStatus", "read-only");
        }
        t.delegator->uploadExam(b.ptr());
        EXPECT_EQ(t.take(), Events{"add"});
        ASSERT_TRUE(t.until([&] { return !fatal.texts().empty(); }));
        EXPECT_EQ(fatal.texts()[0], "Unable to mark exam as queued: " +
                                        b.exam.id.toString().toStdString() + ". Error: read-only");
        // The fixture is online by default, so a loadShare call shows that the chain started
        // despite the refused mark.
        ASSERT_TRUE(t.until([&] { return count(t.store.uploadCalls(), "loadShare") == 1; }));
    }
}

TEST(CloudDelegator, ADestroyedDelegatorEmitsNothing) {
    DelegatorTest t;
    ExamBuilder b;
    b.addSession(2);
    b.stock(t.store);
    int emitted = 0;
    QObject::connect(t.delegator.get(), &CloudDelegator::progress, [&] { ++emitted; });
    QObject::connect(t.delegator.get(), &CloudDelegator::failed, [&] { ++emitted; });
    // Keeps the load unanswered, so the delegator is destroyed in the middle of a chain and the
    // answer comes only afterwards.
    t.store.holdUploads();
    t.delegator->uploadExam(b.ptr());
    ASSERT_TRUE(t.until([&] { return !t.store.uploadCalls().empty(); }));
    t.delegator.reset();
    t.store.releaseUploads();
    // Delivers anything still posted; without this the count could be 0 merely because the event
    // loop never ran.
    qov::test::drainEvents();
    EXPECT_EQ(emitted, 0);
}

} // namespace
} // namespace qov::upload::test
