// The transfer list's cancel and retry of a cloud upload, as the delegator answers them, with
// the transfers answered by hand.

#include "Fixture.h"

#include "TestBundles.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::upload::test {
namespace {

using Events = std::vector<std::string>;

/// A transfer list fed by the delegator, as the application wires them.
struct Listed {
    explicit Listed(CloudDelegator& d) : list(dir) {
        QObject::connect(&d, &CloudDelegator::addUploadItem, &list, &UploadModel::addCloudItem);
        QObject::connect(&list, &UploadModel::retryCloudUpload, &d, &CloudDelegator::uploadExam);
        QObject::connect(&list, &UploadModel::cancelCloudUpload, &d, &CloudDelegator::cancelUpload);
    }
    PropertyQt<QString> dir{SignalRef{}, QStringLiteral("/patients")};
    UploadModel list;
};

/// The cloud statuses the delegator stored for the exam, with their notes.
std::vector<std::string> stored(const qov::test::FakeUploadStore& store, const QUuid& examID) {
    std::vector<std::string> statuses;
    for (const auto& call : store.callsOf("setExamStatus")) {
        if (call.examID == examID) {
            statuses.push_back(std::to_string(call.status) +
                               (call.note ? " " + call.note->toStdString() : std::string()));
        }
    }
    return statuses;
}

// A cancel ends the upload, waiting or running: nothing of it is reported uploaded, its
// transfers are asked to stop, and the exam is stored failed as cancelled, which no start
// queues again. An upload that ended already is left as it is.
TEST(UploadCancel, ACancelledUploadEndsFailedAndStoredCancelled) {
    struct Case {
        const char* name;
        bool running;
    };
    const Case cases[] = {{"queued", false}, {"running", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DelegatorTest t(c.running);
        ExamBuilder b;
        b.addSession(2);
        b.stock(t.store);
        t.nameId(b.exam.id, "exam");
        t.nameId(b.cines[0].id, "c0");
        t.nameId(b.cines[1].id, "c1");
        Listed l(*t.delegator);
        QSignalSpy cancels(t.delegator.get(), &CloudDelegator::cancelTransfers);
        QSignalSpy attemptEnded(t.delegator.get(), &CloudDelegator::attemptEnded);
        QSignalSpy transferEnded(t.delegator.get(), &CloudDelegator::transferEnded);
        t.delegator->uploadExam(b.ptr());
        const QUuid upload = t.uploadIDs.front();
        if (c.running) {
            ASSERT_TRUE(t.until([&] { return t.transfers.size() == 2; }));
        }
        t.take();

        l.list.removeUploadItem(upload);
        EXPECT_EQ(test::rowStatus(l.list, upload), "no row");
        EXPECT_EQ(stored(t.store, b.exam.id), (std::vector<std::string>{"2", "4 Cancelled"}));
        EXPECT_EQ(t.take(), Events{"failed exam"});
        ASSERT_EQ(cancels.count(), c.running ? 1 : 0);
        if (c.running) {
            EXPECT_EQ(cancels.at(0).at(0).value<QUuid>(), upload);
            // What the stopped transfers still report is not shown, and no retry follows.
            t.transfers[0].progress(5, 10);
            t.transfers[0].done(boost::none);
            t.transfers[1].done(cloud::Error{cloud::ErrorType::operationTimedOut, "cut"});
        }
        ASSERT_TRUE(t.until([&] { return transferEnded.count() == 1; }));
        EXPECT_EQ(attemptEnded.count(), 1);
        EXPECT_EQ(transferEnded.at(0).at(0).value<QUuid>(), upload);
        t.source.online.set(true);
        ASSERT_TRUE(t.ticks(3));
        EXPECT_EQ(t.take(), Events{});
        EXPECT_EQ(t.transfers.size(), c.running ? 2u : 0u);

        // A second cancel of the same upload finds nothing to end.
        t.delegator->cancelUpload(b.exam.id, upload);
        EXPECT_EQ(stored(t.store, b.exam.id).size(), 2u);
        // The user's upload of the exam still sends it.
        t.delegator->uploadExam(b.ptr());
        ASSERT_TRUE(t.until([&] { return t.transfers.size() == (c.running ? 4u : 2u); }));
    }
}

// A Retry on the row of an upload whose exam its time-out queued again under the same
// upload announces that upload again: the row stays, and stands for the upload that runs.
TEST(UploadCancel, ARetryOfAnUploadQueuedAgainKeepsItsRow) {
    DelegatorTest t;
    ExamBuilder b;
    b.addSession(1);
    b.stock(t.store);
    Listed l(*t.delegator);
    QSignalSpy attemptEnded(t.delegator.get(), &CloudDelegator::attemptEnded);
    t.delegator->uploadExam(b.ptr());
    const QUuid upload = t.uploadIDs.front();
    ASSERT_TRUE(t.until([&] { return t.transfers.size() == 1; }));
    t.source.online.set(false);
    t.transfers[0].done(cloud::Error{cloud::ErrorType::operationTimedOut, "slow"});
    ASSERT_TRUE(t.until([&] { return attemptEnded.count() == 1; }));

    l.list.reuploadItem(upload);
    EXPECT_EQ(test::rowStatus(l.list, upload), "queued");
    t.source.online.set(true);
    ASSERT_TRUE(t.until([&] { return t.transfers.size() == 2; }));
    EXPECT_EQ(test::rowStatus(l.list, upload), "queued");
}

} // namespace
} // namespace qov::upload::test
