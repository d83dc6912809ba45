// The upload road over a slow uplink on 127.0.0.1: the delegator and its chain over the
// cloud client and the scripted store, the transfer queue with the real uploader, the
// accumulator and the transfer list, with the object store behind a relay that carries a
// few kilobytes per second over all connections, as a phone's radio link does. Bytes and
// limits are scaled down together: objects of a few kilobytes, an inactivity limit of
// seconds.

#include "core/log/Hub.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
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
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qov::upload {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;
using test::bundle;

const QString token = QStringLiteral("TOKEN-slow-link-bearer");

class Online : public QObject {
    Q_OBJECT
public:
    PropertyQt<bool> online{this, &Online::onlineChanged, true};
Q_SIGNALS:
    void onlineChanged(bool online);
};

class PatientDir : public QObject {
    Q_OBJECT
public:
    PropertyQt<QString> dir{this, &PatientDir::dirChanged, QStringLiteral("/patients")};
Q_SIGNALS:
    void dirChanged(QString dir);
};

/// Whether a record of `records` holds `part`.
bool logged(const test::LogRecords& records, const std::string& part) {
    const std::vector<std::string> texts = records.texts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

/// Sizes and limits of one run.
struct Limits {
    int cines = 8;
    /// Each cine is two images of this many bytes.
    int imageBytes = 600;
    std::size_t upBytesPerSecond = 16 * 1024;
    int transferInactivityMs = 3000;
};

/// One exam of one series of cines. The cloud answers the series' first check "Not found"
/// and later ones with the cines the object store does not hold yet, as the cloud does.
class SlowLink {
    // Read by the check's responder on the API peer's thread: declared before that peer, so
    // that they outlive it.
    std::set<QUuid> refused_;

public:
    std::vector<QUuid> cines;
    CloudPeer s3;
    /// In front of the object store: every S3 URL the cloud hands out points here.
    test::SlowRelay relay;

    explicit SlowLink(const Limits& limits)
        : relay(std::string("127.0.0.1"), s3.port(),
                test::SlowRelay::Options{limits.upBytesPerSecond, 0}),
          client_(QUrl(api.url("/api")), token, 10000), queue_(FunctionQueue::create(&anchor_)),
          delegator(online_.online, queue_, client_, &store, nullptr, 50),
          transfers_(nullptr, limits.transferInactivityMs), accumulator_(queue_),
          list(patientDir_.dir) {
        api.trustAuthority();
        s3.trustAuthority();
        exam_.id = QUuid::createUuid();
        exam::Session session;
        session.id = QUuid::createUuid();
        session.application = QStringLiteral("abdomen");
        std::vector<exam::CineStatus> stored;
        for (int c = 0; c < limits.cines; ++c) {
            exam::Capture capture;
            capture.id = QUuid::createUuid();
            exam::Context context;
            context.cine.id = QUuid::createUuid();
            capture.contexts.push_back(context);
            cines.push_back(context.cine.id);
            store.setImages(context.cine.id,
                            bundle(2, limits.imageBytes, static_cast<char>('a' + c % 26)));
            stored.push_back({context.cine.id, QDateTime::currentDateTime(), {}});
            session.captures.push_back(capture);
        }
        series_ = session.id;
        exam_.sessions.push_back(session);
        store.setCines(stored);
        api.setDefaultFor(createPath(), infosAnswer(cines));
        api.setResponderFor(checkPath(), [this] { return infosAnswer(missing()); });
        wire();
    }

    /// Asks for the upload, as the completed list does.
    void start() {
        if (uploads.empty()) {
            api.enqueueFor(checkPath(), Answer::json(404, "Not found"));
        }
        delegator.uploadExam(std::make_shared<const exam::Exam>(exam_));
    }

    QByteArray checkPath() const {
        return "/api/series/" + series_.toString(QUuid::WithoutBraces).toUtf8() + "/check";
    }
    QByteArray createPath() const {
        return "/api/series/" + series_.toString(QUuid::WithoutBraces).toUtf8();
    }
    static QByteArray s3Path(const QUuid& item) {
        return "/s3/" + item.toString(QUuid::WithoutBraces).toUtf8();
    }

    /// The object store refuses the first request for the item with a server error.
    void refuseOnce(const QUuid& item) {
        // Before the peer's lock, which the responder takes before it reads this.
        refused_.insert(item);
        Answer error;
        error.status = 500;
        error.body = "busy";
        s3.enqueueFor(s3Path(item), error);
    }

    /// Objects the store holds: whole requests with a matching digest that it did not refuse.
    std::size_t arrivals(const QUuid& item) const {
        std::size_t n = 0;
        for (const auto& request : s3.requests()) {
            n += request.path == s3Path(item) && request.md5Matches.value_or(false) ? 1 : 0;
        }
        return n >= refused_.count(item) ? n - refused_.count(item) : 0;
    }
    std::size_t requestsTo(const CloudPeer& peer, const QByteArray& path) const {
        std::size_t n = 0;
        for (const auto& request : peer.requests()) {
            n += request.path == path ? 1 : 0;
        }
        return n;
    }
    std::size_t arrivedObjects() const {
        return static_cast<std::size_t>(std::count_if(
            cines.begin(), cines.end(), [&](const QUuid& item) { return arrivals(item) > 0; }));
    }
    /// The status the transfer list shows for the upload.
    std::string row(const QUuid& upload) const { return test::rowStatus(list, upload); }
    bool ended(const QUuid& upload) const {
        return std::find(ended_.begin(), ended_.end(), upload) != ended_.end();
    }
    bool until(const std::function<bool()>& done) { return test::processUntil(done, 30000); }

    /// What the failure says, for a test that did not end as it should.
    std::string story() const {
        std::string text =
            std::to_string(succeeded.size()) + " successes, " + std::to_string(failed.size()) +
            " failures, " + std::to_string(arrivedObjects()) + " of " +
            std::to_string(cines.size()) + " objects held, " +
            std::to_string(requestsTo(api, checkPath())) + " checks, the exam " + examOutcome;
        return text;
    }

    CloudPeer api;
    test::FakeUploadStore store;

    std::multiset<QUuid> succeeded;
    std::multiset<QUuid> failed;
    int examsSucceeded = 0;
    /// What the completed list shows for the exam last.
    std::string examOutcome;
    /// Of every `addUploadItem`, in order.
    std::vector<QUuid> uploads;

private:
    std::vector<QUuid> missing() const {
        std::vector<QUuid> left;
        for (const QUuid& item : cines) {
            if (arrivals(item) == 0) {
                left.push_back(item);
            }
        }
        return left;
    }
    Answer infosAnswer(const std::vector<QUuid>& items) const {
        QJsonArray offers;
        for (const QUuid& item : items) {
            offers.append(cloudpeer::uploadSlot(
                item, QStringLiteral("https://127.0.0.1:%1").arg(relay.port()) +
                          QString::fromUtf8(s3Path(item))));
        }
        return Answer::json(200, QJsonDocument(offers).toJson(QJsonDocument::Compact));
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
        QObject::connect(&list, &UploadModel::retryCloudUpload, &delegator,
                         &CloudDelegator::uploadExam);

        QObject::connect(&delegator, &CloudDelegator::addUploadItem, &anchor_,
                         [this](QUuid upload, ExamPtr) { uploads.push_back(upload); });
        QObject::connect(&delegator, &CloudDelegator::transferEnded, &anchor_,
                         [this](QUuid upload, QUuid) { ended_.push_back(upload); });
        QObject::connect(&delegator, &CloudDelegator::succeeded, &anchor_,
                         [this](QUuid, QUuid, QUuid item) { succeeded.insert(item); });
        QObject::connect(&delegator, &CloudDelegator::failed, &anchor_,
                         [this](QUuid, QUuid, QUuid item) { failed.insert(item); });
        QObject::connect(&accumulator_, &Accumulator::completedSucceeded, &anchor_, [this] {
            ++examsSucceeded;
            examOutcome = "succeeded";
        });
        QObject::connect(&accumulator_, &Accumulator::completedFailed, &anchor_,
                         [this] { examOutcome = "failed"; });
        QObject::connect(&accumulator_, &Accumulator::completedProgress, &anchor_,
                         [this] { examOutcome = "in progress"; });
    }

    exam::Exam exam_;
    QUuid series_;
    cloudclient::CloudClient client_;
    QObject anchor_;
    Online online_;
    PatientDir patientDir_;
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

// More cines than the uploader keeps posts in flight: those that wait their turn are not cut
// as stalled, the exam goes up in one round, and an object the store cuts every time fails
// alone.
TEST(UploadSlowLink, AnExamOfManyCinesGoesUpInOneRound) {
    struct Case {
        const char* name;
        int cut; ///< the cine whose connection the store cuts every time; -1: none
    };
    const Case cases[] = {{"nothing cut", -1}, {"one object cut every time", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::LogRecords info(log::Level::info);
        // Five times as many objects as posts in flight, of about 2.3 kB each: six in flight
        // pass in well under the limit, and the last six wait for four times as long.
        Limits limits;
        limits.cines = 30;
        limits.imageBytes = 200;
        limits.upBytesPerSecond = 18 * 1024;
        limits.transferInactivityMs = 2000;
        SlowLink e(limits);
        if (c.cut >= 0) {
            Answer cut;
            cut.mode = Answer::Mode::closeAfter;
            cut.closeAfterBytes = 300;
            e.s3.setDefaultFor(SlowLink::s3Path(e.cines[static_cast<std::size_t>(c.cut)]), cut);
        }
        const std::size_t whole = e.cines.size() - (c.cut >= 0 ? 1 : 0);
        e.start();
        ASSERT_TRUE(e.until([&] {
            return e.succeeded.size() == whole &&
                   e.examOutcome == (c.cut >= 0 ? "failed" : "succeeded");
        })) << e.story();
        EXPECT_EQ(e.failed.size(), c.cut >= 0 ? 1u : 0u) << e.story();
        for (std::size_t i = 0; i < e.cines.size(); ++i) {
            const bool cut = static_cast<int>(i) == c.cut;
            EXPECT_EQ(e.arrivals(e.cines[i]), cut ? 0u : 1u) << i;
            EXPECT_EQ(e.failed.count(e.cines[i]), cut ? 1u : 0u) << i;
        }
        EXPECT_EQ(e.requestsTo(e.api, e.checkPath()), 1u);
        EXPECT_EQ(e.examsSucceeded, c.cut >= 0 ? 0 : 1);
        EXPECT_FALSE(logged(info, "Retrying cloud upload"));
    }
}

// The exam is asked for again while its round moves, from the completed list or by the
// Retry of the row a refused object turned failed: the new upload waits for the round, then
// sends only what the store misses. Every object reaches the store once.
TEST(UploadSlowLink, AnUploadAskedWhileARoundMovesSendsEachObjectOnce) {
    struct Case {
        const char* name;
        bool retryTapped;
    };
    const Case cases[] = {{"the completed list's upload", false},
                          {"the Retry of the failed row", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Limits limits;
        limits.cines = 8;
        limits.upBytesPerSecond = 12 * 1024;
        SlowLink e(limits);
        const QUuid refused = e.cines[0];
        if (c.retryTapped) {
            e.refuseOnce(refused);
        }
        e.start();
        ASSERT_EQ(e.uploads.size(), 1u);
        const QUuid first = e.uploads.front();
        if (c.retryTapped) {
            ASSERT_TRUE(e.until([&] { return e.row(first) == "failed"; })) << e.story();
            e.list.reuploadItem(first);
        } else {
            ASSERT_TRUE(e.until([&] { return !e.succeeded.empty(); })) << e.story();
            e.start();
        }
        ASSERT_EQ(e.uploads.size(), 2u);
        const QUuid second = e.uploads.back();
        EXPECT_NE(second, first);
        // Not a check of the product: the ask came while the round still had objects to send,
        // as the link's rate makes it.
        EXPECT_LT(e.arrivedObjects(), e.cines.size());

        ASSERT_TRUE(e.until([&] {
            return e.ended(first) && e.ended(second) && e.row(second) == "succeeded";
        })) << e.story()
            << ", the row " << e.row(second);
        EXPECT_EQ(e.row(first), c.retryTapped ? "no row" : "succeeded");
        for (const QUuid& item : e.cines) {
            EXPECT_EQ(e.arrivals(item), 1u);
            EXPECT_EQ(e.requestsTo(e.s3, SlowLink::s3Path(item)),
                      c.retryTapped && item == refused ? 2u : 1u);
        }
        EXPECT_EQ(e.requestsTo(e.api, e.checkPath()), 2u);
        EXPECT_EQ(e.requestsTo(e.api, e.createPath()), 1u);
    }
}

// The link stops after a transfer began: what no longer moves is cut at the inactivity
// limit and its exam requeued under the same upload, which completes once the link moves
// again.
TEST(UploadSlowLink, ATransferThatStopsMovingIsCutAndTheExamThenCompletes) {
    const test::LogRecords fatal(log::Level::fatal);
    Limits limits;
    limits.cines = 3;
    limits.upBytesPerSecond = 6 * 1024;
    limits.transferInactivityMs = 2000;
    SlowLink e(limits);
    e.start();
    ASSERT_TRUE(e.until([&] { return e.s3.startedCount() >= 1; })) << e.story();
    e.relay.pause();
    ASSERT_TRUE(e.until([&] { return !e.failed.empty(); })) << e.story();
    e.relay.resume();
    ASSERT_TRUE(e.until([&] { return e.examsSucceeded == 1; })) << e.story();
    ASSERT_EQ(e.uploads.size(), 1u);
    ASSERT_TRUE(e.until([&] { return e.ended(e.uploads.front()); })) << e.story();
    EXPECT_EQ(e.row(e.uploads.front()), "succeeded");
    EXPECT_TRUE(logged(fatal, "Operation timed out: No data transferred for 2 seconds"));
    for (const QUuid& item : e.cines) {
        EXPECT_GE(e.arrivals(item), 1u);
        EXPECT_GE(e.succeeded.count(item), 1u);
    }
    EXPECT_GE(e.requestsTo(e.api, e.checkPath()), 2u);
}

} // namespace
} // namespace qov::upload

#include "SlowLinkTest.moc"
