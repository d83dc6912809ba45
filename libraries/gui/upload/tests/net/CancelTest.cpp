// A cancel reaches the bytes: the transfer row of an exam removed, or another user signed in,
// while six of the exam's posts move and six wait behind a slow uplink to the object store
// (on 127.0.0.1, over HTTPS, with the delegator, the cloud client, the transfer queue and
// the real uploader). The posts that waited are never sent, the moving ones are aborted, the
// upload ends without success, and the next exam's posts do not wait behind the cancelled.

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/SlowRelay.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/CloudQueue.h"
#include "gui/upload/UploadModel.h"
#include "gui/upload/testing/FakeUploadStore.h"
#include "gui/upload/tests/TestBundles.h"
#include "tools/cloudclient/CloudClient.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qov::upload {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;

/// One exam of one series of cines, which the cloud does not hold yet.
struct RoadExam {
    exam::Exam exam;
    std::vector<QUuid> cines;

    QUuid series() const { return exam.sessions.front().id; }
    ExamPtr ptr() const { return std::make_shared<const exam::Exam>(exam); }
};

cloud::UserPtr account(std::int32_t id) {
    auto user = std::make_shared<cloud::UserInfo>();
    user->id = id;
    return user;
}

/// Two exams, the first of twelve cines (twice the posts that move at once), the second
/// of four; every S3 URL the cloud hands out points at the relay in front of the store.
class CancelRoad {
    // Written by the store's responders on its thread: declared before the store.
    mutable std::mutex mutex_;
    /// The item of each request whose head reached the store, in order.
    std::vector<QUuid> heads_;

public:
    CloudPeer s3;
    test::SlowRelay relay;
    CloudPeer api;
    test::FakeUploadStore store;
    RoadExam first;
    RoadExam next;

    CancelRoad()
        : relay(std::string("127.0.0.1"), s3.port(), test::SlowRelay::Options{96 * 1024, 0}),
          client_(QUrl(api.url("/api")), QStringLiteral("TOKEN-cancel-bearer"), 30000),
          queue_(FunctionQueue::create(&anchor_)),
          delegator(online_, queue_, client_, &store, nullptr, 50), transfers_(nullptr, 600000),
          accumulator_(queue_), list(patientDir_) {
        api.trustAuthority();
        s3.trustAuthority();
        std::vector<exam::CineStatus> stored;
        fill(first, 12, 24 * 1024, stored);
        fill(next, 4, 2 * 1024, stored);
        store.setCines(stored);
        wire();
    }

    /// Asks for the exam's upload, as the completed list does.
    void start(const RoadExam& exam) { delegator.uploadExam(exam.ptr()); }

    /// Heads of the exam's requests that reached the store, and of them those that came
    /// before the first head of `other`'s.
    std::size_t headsOf(const RoadExam& exam) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count_if(
            heads_.begin(), heads_.end(), [&](const QUuid& item) { return holds(exam, item); }));
    }
    std::size_t headsOfBeforeFirstOf(const RoadExam& exam, const RoadExam& other) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto firstOther = std::find_if(heads_.begin(), heads_.end(),
                                             [&](const QUuid& item) { return holds(other, item); });
        return static_cast<std::size_t>(std::count_if(
            heads_.begin(), firstOther, [&](const QUuid& item) { return holds(exam, item); }));
    }
    /// Objects the store holds whole, with a matching digest.
    std::size_t arrivals(const QUuid& item) const {
        std::size_t n = 0;
        for (const auto& request : s3.requests()) {
            n += request.path == s3Path(item) && request.md5Matches.value_or(false) ? 1 : 0;
        }
        return n;
    }
    std::size_t successesOf(const RoadExam& exam) const {
        return static_cast<std::size_t>(std::count_if(
            succeeded.begin(), succeeded.end(), [&](const QUuid& i) { return holds(exam, i); }));
    }
    /// The last cloud status the delegator stored for the exam, and its note.
    std::pair<std::int32_t, QString> storedStatus(const RoadExam& exam) const {
        std::pair<std::int32_t, QString> last{-1, {}};
        for (const auto& call : store.callsOf("setExamStatus")) {
            if (call.examID == exam.exam.id) {
                last = {call.status, call.note.value_or(QString())};
            }
        }
        return last;
    }
    std::string row(const QUuid& upload) const { return test::rowStatus(list, upload); }
    bool ended(const QUuid& upload) const {
        return std::find(ended_.begin(), ended_.end(), upload) != ended_.end();
    }
    bool until(const std::function<bool()>& done) { return test::processUntil(done, 30000); }
    std::string story() const {
        return std::to_string(headsOf(first)) + " and " + std::to_string(headsOf(next)) +
               " heads of the two exams at the store, " + std::to_string(succeeded.size()) +
               " successes, exams done: " + std::to_string(examsSucceeded.size());
    }

    std::multiset<QUuid> succeeded;
    std::set<QUuid> examsSucceeded;
    /// Of every `addUploadItem`, in order.
    std::vector<QUuid> uploads;

private:
    static QByteArray s3Path(const QUuid& item) {
        return "/s3/" + item.toString(QUuid::WithoutBraces).toUtf8();
    }
    static QByteArray seriesPath(const RoadExam& exam) {
        return "/api/series/" + exam.series().toString(QUuid::WithoutBraces).toUtf8();
    }
    static bool holds(const RoadExam& exam, const QUuid& item) {
        return std::find(exam.cines.begin(), exam.cines.end(), item) != exam.cines.end();
    }

    void fill(RoadExam& road, int cines, int imageBytes, std::vector<exam::CineStatus>& stored) {
        road.exam.id = QUuid::createUuid();
        exam::Session session;
        session.id = QUuid::createUuid();
        session.application = QStringLiteral("abdomen");
        for (int c = 0; c < cines; ++c) {
            exam::Capture capture;
            capture.id = QUuid::createUuid();
            exam::Context context;
            context.cine.id = QUuid::createUuid();
            capture.contexts.push_back(context);
            road.cines.push_back(context.cine.id);
            store.setImages(context.cine.id,
                            test::bundle(2, imageBytes, static_cast<char>('a' + c % 26)));
            stored.push_back({context.cine.id, QDateTime::currentDateTime(), {}});
            session.captures.push_back(capture);
            s3.setResponderFor(s3Path(context.cine.id), [this, item = context.cine.id] {
                const std::lock_guard<std::mutex> lock(mutex_);
                heads_.push_back(item);
                return Answer();
            });
        }
        road.exam.sessions.push_back(session);
        QJsonArray offers;
        for (const QUuid& item : road.cines) {
            offers.append(cloudpeer::uploadSlot(
                item, QStringLiteral("https://127.0.0.1:%1").arg(relay.port()) +
                          QString::fromUtf8(s3Path(item))));
        }
        // Every check finds the series missing, so that each upload sends every cine.
        api.setDefaultFor(seriesPath(road) + "/check", Answer::json(404, "Not found"));
        api.setDefaultFor(seriesPath(road),
                          Answer::json(200, QJsonDocument(offers).toJson(QJsonDocument::Compact)));
    }

    void wire() {
        test::connectChain(delegator, transfers_, accumulator_);
        QObject::connect(&delegator, &CloudDelegator::attemptEnded, &accumulator_,
                         &Accumulator::removeUpload);
        QObject::connect(&accumulator_, &Accumulator::uploadProgress, &list,
                         &UploadModel::progress);
        QObject::connect(&accumulator_, &Accumulator::uploadSucceeded, &list,
                         &UploadModel::succeeded);
        QObject::connect(&accumulator_, &Accumulator::uploadFailed, &list, &UploadModel::failed);
        QObject::connect(&delegator, &CloudDelegator::addUploadItem, &list,
                         &UploadModel::addCloudItem);
        QObject::connect(&list, &UploadModel::cancelCloudUpload, &delegator,
                         &CloudDelegator::cancelUpload);
        QObject::connect(&delegator, &CloudDelegator::cancelTransfers, &transfers_,
                         &CloudQueue::cancelTransfers);

        QObject::connect(&delegator, &CloudDelegator::addUploadItem, &anchor_,
                         [this](QUuid upload, ExamPtr) { uploads.push_back(upload); });
        QObject::connect(&delegator, &CloudDelegator::transferEnded, &anchor_,
                         [this](QUuid upload, QUuid) { ended_.push_back(upload); });
        QObject::connect(&delegator, &CloudDelegator::succeeded, &anchor_,
                         [this](QUuid, QUuid, QUuid item) { succeeded.insert(item); });
        QObject::connect(&accumulator_, &Accumulator::completedSucceeded, &anchor_,
                         [this](QUuid exam) { examsSucceeded.insert(exam); });
    }

    cloudclient::CloudClient client_;
    QObject anchor_;
    PropertyQt<bool> online_{SignalRef{}, true};
    PropertyQt<QString> patientDir_{SignalRef{}, QStringLiteral("/patients")};
    std::shared_ptr<FunctionQueue> queue_;
    std::vector<QUuid> ended_;

public:
    CloudDelegator delegator;

private:
    CloudQueue transfers_;
    Accumulator accumulator_;

public:
    UploadModel list;
};

TEST(UploadCancelSlowLink, WhatWaitedIsNeverSentAndTheNextExamGoesAtOnce) {
    struct Case {
        const char* name;
        bool changeOfUser;
    };
    const Case cases[] = {{"the row removed", false}, {"another user signed in", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CancelRoad r;
        r.delegator.onNewUserInfo(account(1));
        r.start(r.first);
        ASSERT_EQ(r.uploads.size(), 1u);
        const QUuid upload = r.uploads.front();
        ASSERT_TRUE(r.until([&] { return r.headsOf(r.first) == 6; })) << r.story();
        // The link stops, so that what the act ends stands still meanwhile.
        r.relay.pause();
        const std::size_t moving = r.headsOf(r.first);
        const std::size_t succeededBefore = r.successesOf(r.first);
        // Not a check of the product: posts were still waiting for a connection.
        ASSERT_LT(moving, r.first.cines.size());

        if (c.changeOfUser) {
            r.delegator.onNewUserInfo(account(2));
        } else {
            r.list.removeUploadItem(upload);
        }
        r.start(r.next);
        // The cancelled upload ends while the link still holds its posts.
        ASSERT_TRUE(r.until([&] { return r.ended(upload); })) << r.story();
        r.relay.resume();
        ASSERT_TRUE(r.until([&] { return r.examsSucceeded.count(r.next.exam.id) == 1; }))
            << r.story();

        // Nothing waiting was sent after the act, and the next exam did not wait behind it.
        EXPECT_EQ(r.headsOf(r.first), moving);
        EXPECT_EQ(r.headsOfBeforeFirstOf(r.first, r.next), moving);
        // What moved may have reached the store whole (its bytes were on their way); none of
        // it is reported uploaded.
        std::size_t whole = 0;
        for (const QUuid& item : r.first.cines) {
            whole += r.arrivals(item);
        }
        EXPECT_LE(whole, moving);
        EXPECT_EQ(r.successesOf(r.first), succeededBefore);
        EXPECT_EQ(r.examsSucceeded.count(r.first.exam.id), 0u);
        for (const QUuid& item : r.next.cines) {
            EXPECT_EQ(r.arrivals(item), 1u);
        }
        ASSERT_EQ(r.uploads.size(), 2u);
        EXPECT_EQ(r.row(r.uploads.back()), "succeeded");
        if (c.changeOfUser) {
            // Kept queued for its user, whose next sign-in sends it.
            EXPECT_EQ(r.storedStatus(r.first), std::make_pair(2, QString()));
            r.delegator.onNewUserInfo(account(1));
            r.start(r.first);
            ASSERT_TRUE(r.until([&] { return r.examsSucceeded.count(r.first.exam.id) == 1; }))
                << r.story();
            for (const QUuid& item : r.first.cines) {
                EXPECT_GE(r.arrivals(item), 1u);
            }
        } else {
            // Not resumed by itself: failed, cancelled.
            EXPECT_EQ(r.storedStatus(r.first), std::make_pair(4, QStringLiteral("Cancelled")));
            EXPECT_EQ(r.row(upload), "no row");
        }
    }
}

} // namespace
} // namespace qov::upload
