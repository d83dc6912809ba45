// The upload road end to end on 127.0.0.1: the delegator and its chain over the cloud
// client and the scripted store, the transfer queue with the real uploader, the
// accumulator, and two HTTPS peers, one for the cloud's API and one for the object store.

#include "core/log/Hub.h"
#include "core/testsupport/EventLoop.h"
#include "gui/cloud/transfer/ImageDevice.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/CloudQueue.h"
#include "gui/upload/testing/FakeUploadStore.h"
#include "gui/upload/tests/TestBundles.h"
#include "tools/cloudclient/CloudClient.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace qov::upload {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;
using test::bundle;

// Uploads a small exam through the real chain and checks what reached the peers, what the signals
// reported and what was logged. The EndToEnd rig builds the exam, scripts the answers of both
// peers and records outcomes; a test adjusts the script, calls start() and then waits with
// until(). Control runs from the delegator's check of a series to its creation, then over the
// returned upload slots to the object store and back through success or failure signals. Scripting
// has to come before start(), since the first requests follow from it. The last two tests use the
// cloud client alone. The token shares its prefix with the log scan in the rig's destructor, so
// change both together.
const QString token = QStringLiteral("TOKEN-e2e-bearer-secret");

// Supplies the bool property that the delegator takes as its first argument. It starts true and no
// test here changes it, so going offline is not exercised.
class Online : public QObject {
    Q_OBJECT
public:
    PropertyQt<bool> online{this, &Online::onlineChanged, true};
Q_SIGNALS:
    void onlineChanged(bool online);
};

/// Every log record of every level while it lives.
class AllRecords {
public:
    AllRecords() {
        // One connection takes one level, so each level needs its own.
        for (std::uint32_t level = 0; level < log::levelCount; ++level) {
            connections_.push_back(log::connect(static_cast<log::Level>(level),
                                                [this](const log::Info&, const auto& text) {
                                                    // The text is copied under the lock, so a record
                                                    // logged on another thread cannot race with texts().
                                                    const std::lock_guard<std::mutex> lock(mutex_);
                                                    texts_.push_back(*text);
                                                }));
        }
    }
    std::vector<std::string> texts() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    // Declared last and so destroyed first, before the mutex and the texts that the slots use.
    std::vector<log::Connection> connections_;
};

/// Sizes and limits of one run.
struct Limits {
    int tickMs = 50;
    int transferInactivityMs = 10000;
    int callInactivityMs = 10000;
    // A cine is a bundle of 50 such images, so the default makes 50 * 1000 = 50,000 image bytes
    // plus separators.
    int imageBytes = 1000;
};

// One exam with four objects to upload: three cines and one raw file. Members are built in
// declaration order and destroyed in reverse, and the rig depends on it: the peers and the store
// come first, then the client, the queue and the delegator that use them. Moving a member can
// leave a reference to something not yet built or already gone.
class EndToEnd {
public:
    // The client's address comes from the running API peer, which is why `api` has to be declared
    // before `client_`.
    explicit EndToEnd(Limits limits = {})
        : client_(QUrl(api.url("/api")), token, limits.callInactivityMs),
          queue_(FunctionQueue::create(&anchor_)),
          delegator(online_.online, queue_, client_, &store, nullptr, limits.tickMs),
          transfers_(nullptr, limits.transferInactivityMs), accumulator_(queue_) {
        api.trustAuthority();
        s3.trustAuthority();
        // Two series: A with two cines (the first with a raw file), B with one.
        exam_.id = QUuid::createUuid();
        // One fill character per cine, picked by the cine's index, so the three bundles differ in
        // content. A fourth cine would need a fourth entry here.
        const char fills[] = {'a', 'b', 'c'};
        for (int s = 0; s < 2; ++s) {
            exam::Session session;
            session.id = QUuid::createUuid();
            session.application = QStringLiteral("abdomen");
            for (int c = 0; c < (s == 0 ? 2 : 1); ++c) {
                exam::Capture capture;
                capture.id = QUuid::createUuid();
                exam::Context context;
                context.cine.id = QUuid::createUuid();
                capture.contexts.push_back(context);
                // Taken before the push, so it is this cine's own index: 0, 1 and 2 give 'a', 'b'
                // and 'c'.
                const std::size_t index = cines.size();
                cines.push_back(context.cine.id);
                store.setImages(context.cine.id, bundle(50, limits.imageBytes, fills[index]));
                cineStatus_.push_back({context.cine.id, QDateTime::currentDateTime(), {}});
                if (s == 0 && c == 0) {
                    // The raw file is uploaded under its capture's id, while a cine goes under its
                    // own id.
                    raw = capture.id;
                    capture.rawData = QStringLiteral("raw/capture.tar");
                    const QString path = dir_.filePath("capture.tar");
                    // The file closes, and so flushes, at the end of this block, long before
                    // start() lets the upload read it.
                    QFile file(path);
                    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                    rawBytes = QByteArray(20000, 'r');
                    file.write(rawBytes);
                    store.setPath(*capture.rawData, path);
                }
                session.captures.push_back(capture);
            }
            series.push_back(session.id);
            exam_.sessions.push_back(session);
        }
        store.setCines(cineStatus_);
        // Filled before the loop below, because the create answers are built from it there and
        // then, not when a request comes in. The first series offers three slots, the second one.
        items_[series[0]] = {cines[0], cines[1], raw};
        items_[series[1]] = {cines[2]};
        for (const QUuid& s : series) {
            // Once created, nothing is missing.
            api.setDefaultFor(checkPath(s), infosAnswer({}));
            api.setDefaultFor(createPath(s), infosAnswer(items_[s]));
        }
        wire();
    }

    // Makes every test that uses the rig also a check that no secret was logged. The body runs
    // before any member is destroyed, so `records_` is still complete. Searching for prefixes also
    // catches a secret that was logged only in part.
    ~EndToEnd() {
        for (const std::string& text : records_.texts()) {
            for (const char* secret : {"TOKEN-e2e", "SIG-", "CRED-", "POLICY-"}) {
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
            }
        }
    }

    /// The first answers of the series' checks; by default "Not found": a new series.
    std::map<QUuid, std::vector<Answer>> firstChecks;

    // Queued answers are used up in order before a path's default applies. With {503, 503, 404}
    // the third check finds the series new and leads to its creation; checks after that get the
    // empty list set in the constructor. Call it once per rig, after all scripting, as another
    // call would queue the first answers again.
    void start() {
        for (const QUuid& s : series) {
            const auto scripted = firstChecks.find(s);
            if (scripted == firstChecks.end()) {
                api.enqueueFor(checkPath(s), Answer::json(404, "Not found"));
                continue;
            }
            for (const Answer& answer : scripted->second) {
                api.enqueueFor(checkPath(s), answer);
            }
        }
        // The delegator gets its own immutable copy of the exam.
        delegator.uploadExam(std::make_shared<const exam::Exam>(exam_));
    }

    // The "/api" prefix has to match the base address given to the client, and the id goes without
    // braces. Scripts and counts compare whole paths, so a check never counts as a creation.
    static QByteArray checkPath(const QUuid& s) {
        return "/api/series/" + s.toString(QUuid::WithoutBraces).toUtf8() + "/check";
    }
    static QByteArray createPath(const QUuid& s) {
        return "/api/series/" + s.toString(QUuid::WithoutBraces).toUtf8();
    }
    // The same path goes into the slots handed out, the scripted answers and the counts. Were they
    // to differ, a scripted fault would miss its object.
    static QByteArray s3Path(const QUuid& item) {
        return "/s3/" + item.toString(QUuid::WithoutBraces).toUtf8();
    }
    // Each slot's address points at the object store peer, which is how the uploader finds it. An
    // empty vector gives "[]", meaning that nothing is missing.
    Answer infosAnswer(const std::vector<QUuid>& items) const {
        QJsonArray list;
        for (const QUuid& item : items) {
            list.append(cloudpeer::uploadSlot(item, s3.url(QString::fromUtf8(s3Path(item)))));
        }
        return Answer::json(200, QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    std::vector<QUuid> allItems() const { return {cines[0], cines[1], raw, cines[2]}; }
    // An id that is not in the first series is taken to be in the second, so pass only ids from
    // allItems().
    QUuid seriesOf(const QUuid& item) const {
        return std::find(items_.at(series[0]).begin(), items_.at(series[0]).end(), item) !=
                       items_.at(series[0]).end()
                   ? series[0]
                   : series[1];
    }

    /// Complete requests that reached the object store for the item with a matching digest.
    std::size_t arrivals(const QUuid& item) const {
        std::size_t n = 0;
        for (const auto& request : s3.requests()) {
            // A request without a digest verdict counts as not arrived. The peer's answer plays no
            // part: an object received whole but never confirmed still counts.
            n += request.path == s3Path(item) && request.md5Matches.value_or(false) ? 1 : 0;
        }
        return n;
    }
    std::size_t requestsTo(const CloudPeer& peer, const QByteArray& path) const {
        std::size_t n = 0;
        for (const auto& request : peer.requests()) {
            n += request.path == path ? 1 : 0;
        }
        return n;
    }
    // Keeps events running while it waits, and returns false once 20 seconds pass without the
    // condition holding. Wrap it in ASSERT_TRUE so that a test does not go on with half a run.
    bool until(const std::function<bool()>& done) { return test::processUntil(done, 20000); }
    std::vector<std::string> logs() const { return records_.texts(); }

    CloudPeer api;
    CloudPeer s3;
    test::FakeUploadStore store;
    std::vector<QUuid> series;
    std::vector<QUuid> cines;
    QUuid raw;
    QByteArray rawBytes;

    // Multisets, so that an item reported twice shows as a count of 2 instead of vanishing as a
    // duplicate.
    std::multiset<QUuid> succeeded;
    // Holds a series' id instead of an item's when the series itself could not be created.
    std::multiset<QUuid> failed;
    int examsSucceeded = 0;
    int examsFailed = 0;
    /// What the completed list shows for the exam last.
    std::string examOutcome;
    // Stays -1 until the first progress signal.
    int percent = -1;

private:
    // The lambdas need no context object: the senders are members declared after the containers
    // and counters written here, so they are destroyed first.
    void wire() {
        test::connectChain(delegator, transfers_, accumulator_);
        QObject::connect(&delegator, &CloudDelegator::succeeded,
                         [this](QUuid, QUuid, QUuid item) { succeeded.insert(item); });
        QObject::connect(&delegator, &CloudDelegator::failed,
                         [this](QUuid, QUuid, QUuid item) { failed.insert(item); });
        QObject::connect(&accumulator_, &Accumulator::completedSucceeded, [this] {
            ++examsSucceeded;
            examOutcome = "succeeded";
        });
        QObject::connect(&accumulator_, &Accumulator::completedFailed, [this] {
            ++examsFailed;
            // Only the latest signal counts, so progress of another item can replace "failed"
            // until the failure is reported again.
            examOutcome = "failed";
        });
        QObject::connect(&accumulator_, &Accumulator::completedProgress,
                         [this] { examOutcome = "in progress"; });
        QObject::connect(&accumulator_, &Accumulator::uploadProgress,
                         [this](QUuid, int p) { percent = p; });
    }

    // Declared before the client, the queue and the delegator, so it listens from before they are
    // built until after they are gone.
    AllRecords records_;
    // Removes the raw file with it, so it has to outlive the transfers that read the file.
    QTemporaryDir dir_;
    exam::Exam exam_;
    std::vector<exam::CineStatus> cineStatus_;
    std::map<QUuid, std::vector<QUuid>> items_;
    cloudclient::CloudClient client_;
    QObject anchor_;
    Online online_;
    std::shared_ptr<FunctionQueue> queue_;

public:
    // Public, but kept at this place because its constructor needs the client, the online property
    // and the queue above it.
    CloudDelegator delegator;

private:
    CloudQueue transfers_;
    Accumulator accumulator_;
};

TEST(UploadEndToEnd, EveryItemArrivesOnceAndTheExamCompletes) {
    EndToEnd e;
    e.start();
    ASSERT_TRUE(e.until([&] { return e.examsSucceeded == 1; }));
    EXPECT_EQ(e.percent, 100);
    for (const QUuid& item : e.allItems()) {
        EXPECT_EQ(e.arrivals(item), 1u);
        EXPECT_EQ(e.succeeded.count(item), 1u);
    }
    // Three cines and one raw file, with nothing sent twice.
    EXPECT_EQ(e.s3.requestCount(), 4u);
    for (const auto& request : e.s3.requests()) {
        // The object's bytes are the last part of the upload form, after its other fields.
        if (request.path == EndToEnd::s3Path(e.raw)) {
            EXPECT_EQ(request.parts.back().body, e.rawBytes);
        } else {
            // Separators stand between images only, so 50 images have 49. The null id serves just
            // to measure one separator, which relies on its length being the same for any id.
            EXPECT_EQ(request.parts.back().body.size(),
                      50 * 1000 + 49 * cloud::imageSeparator(QUuid()).size());
        }
    }
    EXPECT_TRUE(e.failed.empty());
    // The bearer token went in the header of every call to the API, and only there.
    for (const auto& request : e.api.requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
        EXPECT_FALSE(request.body.contains(token.toUtf8()));
    }
}

TEST(UploadEndToEnd, APeerThatCutsAFileEveryTimeFailsThatItemOnly) {
    EndToEnd e;
    Answer cut;
    cut.mode = Answer::Mode::closeAfter;
    // Far below the more than 50,000 bytes of a cine, so the connection always breaks in the
    // middle of the object.
    cut.closeAfterBytes = 5000;
    // Set as the default, the cut meets every attempt; the next test queues it once, so that a
    // second attempt gets through.
    e.s3.setDefaultFor(EndToEnd::s3Path(e.cines[1]), cut);
    e.start();
    // The exam ends failed, whether the other items end before the failure or after it
    // (then the failure is reported again).
    ASSERT_TRUE(e.until([&] {
        // Waits for the other three items too, because the checks below are about the final state.
        return e.failed.count(e.cines[1]) == 1 && e.succeeded.size() == 3 &&
               e.examOutcome == "failed";
    })) << "the cut item failed "
        << e.failed.count(e.cines[1]) << " times, " << e.failed.size() << " failures, "
        << e.succeeded.size() << " items succeeded, the exam " << e.examOutcome;
    EXPECT_EQ(e.succeeded.count(e.cines[1]), 0u);
    EXPECT_EQ(e.arrivals(e.cines[1]), 0u);
    EXPECT_EQ(e.examsSucceeded, 0);
}

TEST(UploadEndToEnd, APeerThatCutsOnceStillGetsTheWholeObjectOnce) {
    EndToEnd e;
    Answer cut;
    cut.mode = Answer::Mode::closeAfter;
    cut.closeAfterBytes = 5000;
    e.s3.enqueueFor(EndToEnd::s3Path(e.cines[1]), cut);
    e.start();
    ASSERT_TRUE(e.until([&] { return e.examsSucceeded == 1; }));
    EXPECT_EQ(e.arrivals(e.cines[1]), 1u);
    // The resend happens before a failure would be reported, so the delegator never signals one.
    EXPECT_TRUE(e.failed.empty());
}

TEST(UploadEndToEnd, AnObjectStoreErrorFailsTheItemWithTheCappedBody) {
    EndToEnd e;
    // 12 + 3000 + 14 = 3026 bytes, well over the 1400 allowed for the whole log record below, so
    // an uncut body would show.
    const QByteArray html = "<html><body>" + QByteArray(3000, 'h') + "</body></html>";
    Answer error;
    error.status = 500;
    error.contentType = "text/html";
    error.body = html;
    // One refusal is enough: unlike a cut connection, a 500 is not resent before the item is
    // reported failed.
    e.s3.enqueueFor(EndToEnd::s3Path(e.raw), error);
    e.start();
    ASSERT_TRUE(e.until([&] { return e.failed.count(e.raw) == 1 && e.succeeded.size() == 3; }));
    EXPECT_EQ(e.examsSucceeded, 0);
    const auto logs = e.logs();
    const auto found = std::find_if(logs.begin(), logs.end(), [](const std::string& text) {
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        return text.rfind("Unable to upload images to S3 for exam ", 0) == 0;
    });
    ASSERT_NE(found, logs.end());
    EXPECT_NE(found->find("<html><body>hhh"), std::string::npos) << *found;
    EXPECT_NE(found->find(" [truncated]"), std::string::npos) << *found;
    EXPECT_LT(found->size(), 1400u);
}

TEST(UploadEndToEnd, AnUnavailableCheckIsRetriedWithoutFailure) {
    EndToEnd e;
    const QByteArray path = EndToEnd::checkPath(e.series[0]);
    e.firstChecks[e.series[0]] = {Answer::json(503, "busy"), Answer::json(503, "busy"),
                                  Answer::json(404, "Not found")};
    e.start();
    ASSERT_TRUE(e.until([&] { return e.examsSucceeded == 1; }));
    EXPECT_TRUE(e.failed.empty());
    for (const QUuid& item : e.allItems()) {
        // Waiting for the first series to be created must not make the other series send its
        // object again.
        EXPECT_EQ(e.arrivals(item), 1u);
    }
    EXPECT_EQ(e.requestsTo(e.api, path), 3u); // created at the third tick
}

TEST(UploadEndToEnd, AnApiCallThatNeverAnswersTimesOutAndIsRetried) {
    Limits limits;
    // Long enough that no healthy call of a loaded machine meets it.
    limits.callInactivityMs = 3000;
    EndToEnd e(limits);
    Answer stall;
    stall.mode = Answer::Mode::stall;
    e.firstChecks[e.series[1]] = {stall, Answer::json(404, "Not found")};
    e.start();
    ASSERT_TRUE(e.until([&] { return e.examsSucceeded == 1; }));
    EXPECT_TRUE(e.failed.empty());
    // The check that stalled and the one that was answered 404.
    EXPECT_EQ(e.requestsTo(e.api, EndToEnd::checkPath(e.series[1])), 2u);
    const auto logs = e.logs();
    EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                           [](const std::string& t) {
                               // The 3 seconds are the 3000 ms set above; change both together.
                               return t.find("has been uploaded: Operation timed out: No data "
                                             "transferred for 3 seconds") != std::string::npos;
                           }),
              logs.end());
}

TEST(UploadEndToEnd, AMalformedListFailsTheSeriesWithTheReadersText) {
    EndToEnd e;
    // Replaces the create answer set by the constructor. The entry has an address but none of the
    // other keys, so the reader throws.
    e.api.setDefaultFor(EndToEnd::createPath(e.series[1]),
                        Answer::json(200, R"([{"url": "https://127.0.0.1/x"}])"));
    e.start();
    // No items are known without a readable list, so the failure carries the series' id. The exam
    // may be reported failed more than once, hence the lower bound.
    ASSERT_TRUE(e.until([&] { return e.failed.count(e.series[1]) == 1 && e.examsFailed >= 1; }));
    const auto logs = e.logs();
    const auto found = std::find_if(logs.begin(), logs.end(), [](const std::string& t) {
        return t.rfind("Error while uploading exam ", 0) == 0;
    });
    ASSERT_NE(found, logs.end());
    EXPECT_NE(found->find(": Exception ocurred: "), std::string::npos) << *found;
    EXPECT_NE(found->find("date"), std::string::npos) << *found; // the missing key
}

TEST(UploadEndToEnd, ASlowButSteadyReaderIsNotCut) {
    Limits limits;
    // The network stack takes the whole body into its buffers at once, so the limit runs
    // from there: 300 kB read at about 200 kB/s drains well within it, even when loaded.
    limits.transferInactivityMs = 30000;
    // 50 images of 6000 bytes make the 300 kB, about 1.5 seconds of reading at that rate.
    limits.imageBytes = 6000;
    EndToEnd e(limits);
    Answer slow;
    slow.mode = Answer::Mode::slowRead;
    e.s3.enqueueFor(EndToEnd::s3Path(e.cines[2]), slow);
    e.start();
    ASSERT_TRUE(e.until([&] { return e.examsSucceeded == 1; }));
    EXPECT_TRUE(e.failed.empty());
    EXPECT_EQ(e.arrivals(e.cines[2]), 1u);
}

TEST(UploadEndToEnd, AStalledTransferTimesOutAndTheRetryDeliversIt) {
    // A peer that never answers got the whole object the first time, unconfirmed.
    const std::pair<Answer::Mode, std::size_t> cases[] = {{Answer::Mode::stopReading, 1},
                                                          {Answer::Mode::stall, 2}};
    // Each case gets a fresh rig. With stopReading the first attempt never arrives whole, so only
    // the retry counts; with stall both do, which gives 2.
    for (const auto& [mode, arrivals] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        Limits limits;
        limits.transferInactivityMs = 3000; // no healthy transfer of a loaded machine meets it
        EndToEnd e(limits);
        const QUuid item = e.cines[2];
        Answer stuck;
        stuck.mode = mode;
        // Queued once, so the second attempt gets the peer's normal answer.
        e.s3.enqueueFor(EndToEnd::s3Path(item), stuck);
        // On the retry the cloud lists only the missing item.
        e.api.setDefaultFor(EndToEnd::checkPath(e.seriesOf(item)), e.infosAnswer({item}));
        e.start();
        ASSERT_TRUE(e.until([&] { return e.examsSucceeded == 1; }));
        // Here the timeout is reported as a failure, and the exam still succeeds because the
        // series is then checked again.
        EXPECT_EQ(e.failed.count(item), 1u);
        EXPECT_EQ(e.arrivals(item), arrivals);
        for (const QUuid& other : e.allItems()) {
            if (other != item) {
                // The retry sends the listed item alone; the others must not go up a second time.
                EXPECT_EQ(e.arrivals(other), 1u);
            }
        }
        const auto logs = e.logs();
        EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                               [](const std::string& t) {
                                   return t.find("Operation timed out: No data transferred for 3 "
                                                 "seconds") != std::string::npos;
                               }),
                  logs.end());
    }
}

TEST(CloudClient, ACallStillRunningAtDestructionCompletesOnceWithAnError) {
    CloudPeer api;
    api.trustAuthority();
    Answer stall;
    stall.mode = Answer::Mode::stall;
    api.setDefault(stall);
    // Declared outside the client's scope, because the callback writes to them while the client is
    // being destroyed.
    std::atomic<int> completions{0};
    std::atomic<bool> failed{false};
    {
        cloudclient::CloudClient client(QUrl(api.url("/api")), token);
        exam::Series series;
        series.sessionId = QUuid::createUuid();
        client.checkUpload(series, [&](const boost::optional<cloud::Error>& error,
                                       const std::vector<cloud::S3Info>&) {
            failed = error.has_value();
            ++completions;
        });
        // Makes sure that the call is under way at the peer before the scope ends and destroys the
        // client.
        ASSERT_TRUE(test::processUntil([&] { return api.requestCount() == 1; }));
    }
    // No events are processed after the scope, so the callback has to have run by the time the
    // destructor returned.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(failed);
}

TEST(CloudClient, RefusesAnApiThatIsNotHttps) {
    CloudPeer api;
    std::atomic<int> completions{0};
    boost::optional<cloud::Error> error;
    // The port is that of a live peer, so a request sent in spite of the scheme would have
    // somewhere to arrive.
    cloudclient::CloudClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(api.port())),
                                    token);
    client.checkUpload(exam::Series(), [&](const boost::optional<cloud::Error>& e,
                                           const std::vector<cloud::S3Info>&) {
        // Stored before the atomic counter goes up, so whoever sees the count of 1 also sees the
        // error.
        error = e;
        ++completions;
    });
    ASSERT_TRUE(test::processUntil([&] { return completions == 1; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, cloud::ErrorType::exceptionOcurred);
    // The refusal comes through the callback, without a request having started at the peer.
    EXPECT_EQ(api.startedCount(), 0u);
}

} // namespace
} // namespace qov::upload

#include "EndToEndTest.moc"
