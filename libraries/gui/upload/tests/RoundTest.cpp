// One round of an exam at a time: an upload asked for while a round of the exam still runs
// under another upload id (the list's Retry, the completed list's upload) waits in the queue
// until that round has ended, then sends only what the cloud still misses.

#include "Fixture.h"
#include "TestBundles.h"

#include "gui/upload/Accumulator.h"
#include "gui/upload/UploadModel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace qov::upload::test {
namespace {

using Events = std::vector<std::string>;
using qov::test::FakeCloud;

class PatientDir : public QObject {
    Q_OBJECT
public:
    PatientDir() : dir(this, &PatientDir::dirChanged, QStringLiteral("/patients")) {}
    PropertyQt<QString> dir;
Q_SIGNALS:
    void dirChanged(QString dir);
};

cloud::UserPtr account(std::int32_t id) {
    auto user = std::make_shared<cloud::UserInfo>();
    user->id = id;
    return user;
}

/// An exam of one series of two cines (c0, c1) uploaded by the delegator, with the
/// accumulator and the transfer list wired as the application wires them. The cloud answers
/// its first check "Not found" and later ones with the cines that have not arrived.
struct Rounds {
    // Read by the cloud's check on the cloud's thread; declared first, so it outlives it.
    std::mutex mutex;
    std::set<QUuid> held;
    int checks = 0;

    DelegatorTest t;
    ExamBuilder b;
    std::vector<QUuid> cines;
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue;
    Accumulator accumulator;
    PatientDir patientDir;
    UploadModel model;
    /// "begun <upload>" and "ended <upload>", the first upload named u1, the next u2.
    Events transfers;
    std::vector<QUuid> uploads;

    Rounds() : queue(FunctionQueue::create(&anchor)), accumulator(queue), model(patientDir.dir) {
        const exam::Session& s = b.addSession(2);
        for (const exam::Capture& capture : s.captures) {
            t.nameId(capture.contexts[0].cine.id, "c" + std::to_string(cines.size()));
            cines.push_back(capture.contexts[0].cine.id);
        }
        b.stock(t.store);
        t.cloud.setCheck([this](const exam::Series&) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (checks++ == 0) {
                return FakeCloud::Answer{cloud::Error{cloud::ErrorType::notFound, "Not found"}, {}};
            }
            std::vector<cloud::S3Info> missing;
            for (const QUuid& cine : cines) {
                if (held.count(cine) == 0) {
                    missing.push_back(FakeCloud::infoFor(cine));
                }
            }
            return FakeCloud::Answer{boost::none, missing};
        });
        CloudDelegator* d = t.delegator.get();
        QObject::connect(d, &CloudDelegator::progress, &accumulator, &Accumulator::itemProgress);
        QObject::connect(d, &CloudDelegator::succeeded, &accumulator, &Accumulator::itemSucceeded);
        QObject::connect(d, &CloudDelegator::failed, &accumulator, &Accumulator::itemFailed);
        QObject::connect(d, &CloudDelegator::attemptEnded, &accumulator,
                         &Accumulator::removeUpload);
        QObject::connect(&accumulator, &Accumulator::uploadProgress, &model,
                         &UploadModel::progress);
        QObject::connect(&accumulator, &Accumulator::uploadSucceeded, &model,
                         &UploadModel::succeeded);
        QObject::connect(&accumulator, &Accumulator::uploadFailed, &model, &UploadModel::failed);
        QObject::connect(d, &CloudDelegator::addUploadItem, &model, &UploadModel::addCloudItem);
        QObject::connect(&model, &UploadModel::retryCloudUpload, d, &CloudDelegator::uploadExam);
        QObject::connect(d, &CloudDelegator::transferBegun, &anchor, [this](QUuid upload, QUuid) {
            transfers.push_back("begun " + name(upload));
        });
        QObject::connect(d, &CloudDelegator::transferEnded, &anchor, [this](QUuid upload, QUuid) {
            transfers.push_back("ended " + name(upload));
        });
    }

    std::string name(const QUuid& upload) {
        auto found = std::find(uploads.begin(), uploads.end(), upload);
        if (found == uploads.end()) {
            found = uploads.insert(uploads.end(), upload);
        }
        return "u" + std::to_string(found - uploads.begin() + 1);
    }

    /// The completed list's upload.
    void upload() { t.delegator->uploadExam(b.ptr()); }
    /// The transfer sends its cine whole, which the cloud holds from then on.
    void arrive(std::size_t transfer) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            held.insert(t.transfers[transfer].cineID);
        }
        t.transfers[transfer].progress(10, 10);
        t.transfers[transfer].done(boost::none);
    }
    /// The status the list shows for the upload.
    std::string status(const QUuid& upload) const { return rowStatus(model, upload); }
    std::size_t shareLoads() const {
        const auto calls = t.store.uploadCalls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "loadShare"));
    }
    std::size_t sent(const QUuid& cine) const {
        return static_cast<std::size_t>(
            std::count_if(t.transfers.begin(), t.transfers.end(),
                          [&](const Transfer& transfer) { return transfer.cineID == cine; }));
    }
};

// While the first round's c0 still moves, the exam is asked for again, after c1 arrived or
// failed. The new upload stays queued until the round has ended, whatever ended it; then
// one round runs under the new upload id and sends only what the cloud misses. A round
// that asked for its retry leaves it to the waiting upload: no third round.
TEST(OneRound, AnUploadAskedWhileItsExamRunsWaitsForThatRound) {
    struct Case {
        const char* name;
        boost::optional<cloud::Error> c1; ///< how the first round's c1 ends
        bool retryTapped;                 ///< on the failed row, else the completed list's upload
    };
    const Case cases[] = {
        {"the round arrives whole", boost::none, false},
        {"the round fails an item", cloud::Error{cloud::ErrorType::accessDenied, "no"}, true},
        {"the round fails an item, asked from the completed list",
         cloud::Error{cloud::ErrorType::accessDenied, "no"}, false},
        {"the round times out and asks for its retry",
         cloud::Error{cloud::ErrorType::operationTimedOut, "stalled"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rounds r;
        r.upload();
        ASSERT_TRUE(r.t.until([&] { return r.t.transfers.size() == 2; }));
        const QUuid first = r.t.uploadIDs.front();
        if (c.c1) {
            r.t.transfers[1].done(c.c1);
            ASSERT_TRUE(r.t.until([&] { return r.status(first) == "failed"; }));
        } else {
            r.arrive(1);
            ASSERT_TRUE(r.t.untilRecorded("succeeded c1"));
        }

        if (c.retryTapped) {
            r.model.reuploadItem(first);
            EXPECT_EQ(r.status(first), "no row");
        } else {
            r.upload();
        }
        const QUuid second = r.t.uploadIDs.back();
        EXPECT_NE(second, first);
        // Asked again while it waits: the same upload, one row.
        r.upload();
        EXPECT_EQ(r.t.uploadIDs.back(), second);
        EXPECT_EQ(r.model.rowCount(), c.retryTapped ? 1 : 2);

        ASSERT_TRUE(r.t.ticks(3));
        EXPECT_EQ(r.shareLoads(), 1u);
        EXPECT_EQ(r.t.transfers.size(), 2u);
        EXPECT_EQ(r.status(second), "queued");
        EXPECT_EQ(r.transfers, (Events{"begun u1", "begun u2"}));

        r.arrive(0);
        const std::size_t resent = c.c1 ? 1 : 0;
        if (resent != 0) {
            ASSERT_TRUE(r.t.until([&] { return r.t.transfers.size() == 3; }));
            EXPECT_EQ(r.t.transfers[2].cineID, r.cines[1]);
            r.arrive(2);
        }
        ASSERT_TRUE(r.t.until([&] { return r.status(second) == "succeeded"; }));
        ASSERT_TRUE(r.t.until([&] { return r.transfers.size() == 4; }));
        ASSERT_TRUE(r.t.ticks(3));
        EXPECT_EQ(r.shareLoads(), 2u);
        EXPECT_EQ(r.t.transfers.size(), 2 + resent);
        EXPECT_EQ(r.sent(r.cines[0]), 1u);
        EXPECT_EQ(r.sent(r.cines[1]), 1 + resent);
        EXPECT_EQ(r.transfers, (Events{"begun u1", "begun u2", "ended u1", "ended u2"}));
        if (!c.retryTapped) {
            EXPECT_EQ(r.status(first), c.c1 ? "failed" : "succeeded");
        }
    }
}

// A change of user drops the upload that waits for the last user's round at once; that
// round ends without its retry, and the exam's next upload goes as any.
TEST(OneRound, AChangeOfUserDropsAnUploadWaitingForARound) {
    Rounds r;
    r.t.delegator->onNewUserInfo(account(1));
    r.upload();
    ASSERT_TRUE(r.t.until([&] { return r.t.transfers.size() == 2; }));
    r.upload();
    ASSERT_TRUE(r.t.ticks(2));
    EXPECT_EQ(r.shareLoads(), 1u);

    r.t.delegator->onNewUserInfo(account(2));
    EXPECT_EQ(r.transfers, (Events{"begun u1", "begun u2", "ended u2"}));
    r.t.transfers[0].done(cloud::Error{cloud::ErrorType::operationTimedOut, "stalled"});
    r.arrive(1);
    ASSERT_TRUE(r.t.until([&] { return r.transfers.size() == 4; }));
    EXPECT_EQ(r.transfers.back(), "ended u1");
    ASSERT_TRUE(r.t.ticks(3));
    EXPECT_EQ(r.shareLoads(), 1u);
    EXPECT_EQ(r.t.transfers.size(), 2u);

    r.upload();
    ASSERT_TRUE(r.t.until([&] { return r.t.transfers.size() == 3; }));
    EXPECT_EQ(r.t.transfers[2].cineID, r.cines[0]);
    EXPECT_EQ(r.shareLoads(), 2u);
}

} // namespace
} // namespace qov::upload::test

#include "RoundTest.moc"
