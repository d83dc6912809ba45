/*
 * Drives exam uploads through the delegator against a scripted store and cloud, and checks what is
 * announced, asked, sent, retried, logged and reported at the end. An attempt loads from the
 * store, asks the cloud to check a series, asks for its creation if the check finds none, then
 * starts one transfer per missing item, which the test answers by hand through progress and done.
 * A test scripts its answers before start, since the chain runs as the event loop turns inside
 * until, ticks or a signal spy's wait. Reading events with take empties the record, so a later
 * comparison sees just what came since. Where the exam's overall outcome matters, an accumulator
 * is wired to the same signals.
 */
#include "Fixture.h"

#include "core/testsupport/LogRecords.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CloudCallbacks.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

namespace qov::upload::test {
namespace {

using Events = std::vector<std::string>;
using qov::test::FakeCloud;

// The log texts write ids in braces, which is the default form of QUuid::toString. Raw file paths
// and the captures of a share use the form without braces, so this helper does not fit them.
std::string braced(const QUuid& id) {
    return id.toString().toStdString();
}

/// An exam of one session: `cines` cine captures, the first `raws` with a raw file; ids
/// named c0.., r0.. (the raw items are the captures) and s0.
struct OneSeries {
    DelegatorTest t;
    ExamBuilder b;
    // Numbered across sessions: the cine at index i is the one named "c" + i, whichever session it
    // belongs to. A second series added to OneSeries(1) therefore starts at c1, not at c0.
    std::vector<QUuid> cines;
    // Holds just the captures that have a raw file, so its index is the raw number and not the
    // capture's place in the session. OneSeries(2, 1) fills two cines but one capture, named r0.
    std::vector<QUuid> captures;

    explicit OneSeries(int cineCount, int rawCount = 0) {
        addSeries(cineCount, rawCount);
        b.stock(t.store);
    }

    // Adds a session to the exam but leaves the store as it was; the constructor stocks the store
    // after its own call. A test that calls this later must call b.stock again before start, or
    // the store would still answer for the shorter exam.
    void addSeries(int cineCount, int rawCount) {
        const exam::Session& s = b.addSession(cineCount, rawCount);
        // The session is in the exam by now, hence the minus one: the first is named s0, the next
        // s1.
        t.nameId(s.id, "s" + std::to_string(b.exam.sessions.size() - 1));
        for (int i = 0; i < cineCount; ++i) {
            const QUuid cine = s.captures[static_cast<std::size_t>(i)].contexts[0].cine.id;
            t.nameId(cine, "c" + std::to_string(cines.size()));
            cines.push_back(cine);
            if (i < rawCount) {
                t.nameId(s.captures[static_cast<std::size_t>(i)].id,
                         "r" + std::to_string(captures.size()));
                captures.push_back(s.captures[static_cast<std::size_t>(i)].id);
            }
        }
        t.nameId(b.exam.id, "exam");
    }
    // The session's id is also the id of the series in the cloud's calls and in the log texts, so
    // tests pass it to hold and release.
    QUuid series(std::size_t i = 0) const { return b.exam.sessions[i].id; }
    void start() { t.delegator->uploadExam(b.ptr()); }
};

/// An accumulator fed by the delegator, as the application wires them, with the outcomes
/// of the exams it saw.
struct Outcomes {
    // The members are built in the order of their declaration, and the initializers rely on it:
    // the queue is created from the anchor's address and the accumulator from the queue. Moving a
    // declaration would hand over an object that is not built yet.
    explicit Outcomes(CloudDelegator* d)
        : queue(FunctionQueue::create(&anchor)), accumulator(queue) {
        QObject::connect(d, &CloudDelegator::progress, &accumulator, &Accumulator::itemProgress);
        QObject::connect(d, &CloudDelegator::succeeded, &accumulator, &Accumulator::itemSucceeded);
        QObject::connect(d, &CloudDelegator::failed, &accumulator, &Accumulator::itemFailed);
        // The end of an attempt makes the accumulator drop what it holds of the upload. A retry
        // keeps its upload id, so without this link the items of the ended attempt would still be
        // counted with those of the next.
        QObject::connect(d, &CloudDelegator::attemptEnded, &accumulator,
                         &Accumulator::removeUpload);
        QObject::connect(&accumulator, &Accumulator::completedSucceeded, [this] { ++succeeded; });
        QObject::connect(&accumulator, &Accumulator::completedFailed, [this] { ++failed; });
        QObject::connect(&accumulator, &Accumulator::uploadProgress,
                         [this](QUuid, int p) { percent = p; });
    }
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue;
    Accumulator accumulator;
    int succeeded = 0;
    int failed = 0;
    // Starts below any real percentage, so a test that waits for a value cannot be satisfied
    // before the first report. It keeps the latest report whichever upload it came from.
    int percent = -1;
};

// The announcement of items whose size is not known yet: zeros({"c0"}) gives "progress c0 0/0".
Events zeros(const std::vector<std::string>& names) {
    Events events;
    for (const std::string& name : names) {
        events.push_back("progress " + name + " 0/0");
    }
    return events;
}

Events concat(std::initializer_list<Events> parts) {
    Events all;
    for (const Events& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Follows two cines and one raw file through a first attempt and its retry. Three items make three
// transfers, and the items are announced twice: once when the upload is asked for and again when
// the check is answered.
TEST(UploadChain, ANewSeriesIsCreatedAndEveryItemQueuedThenReported) {
    OneSeries o(2, 1);
    o.start();
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 3; }));
    const Events announced = zeros({"c0", "c1", "r0"});
    EXPECT_EQ(o.t.take(),
              concat({{"add"},
                      announced,
                      announced,
                      {"cine c0", "cine c1"},
                      {"raw /store/" + o.cines[0].toString(QUuid::WithoutBraces).toStdString() +
                       "/raw.tar"}}));
    // With no scripted answers the check leads to a creation, which makes two calls. The creation
    // lists the two cines; the raw file is not among them, yet gets S3 info of its own, as the
    // loop over the transfers shows.
    const auto calls = o.t.cloud.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].check);
    EXPECT_FALSE(calls[1].check);
    ASSERT_EQ(calls[1].cines.size(), 2u);
    EXPECT_EQ(calls[1].cines[0].id, o.cines[0]);
    ASSERT_TRUE(calls[1].share);
    EXPECT_EQ(*calls[1].share, exam::Share()); // no stored share: an empty one
    for (const Transfer& transfer : o.t.transfers) {
        // A raw transfer carries a null cine id, so its expected key is looked up under the id of
        // its capture.
        const QUuid item = transfer.cineID.isNull() ? o.captures[0] : transfer.cineID;
        ASSERT_TRUE(transfer.info);
        EXPECT_EQ(transfer.info->key, FakeCloud::infoFor(item).key);
    }

    // The transfers report from any thread; a total of 0 says nothing.
    Transfer& c0 = o.t.transfers[0];
    Transfer& c1 = o.t.transfers[1];
    Transfer& raw = o.t.transfers[2];
    // The thread is joined before the events are awaited, so the four reports are all made by
    // then, and the order expected below is the order in which they were made. The report of 7 of
    // 0 leaves no event.
    std::thread([&] {
        c0.progress(5, 10);
        c0.progress(7, 0);
        c0.done(boost::none);
        c1.done(cloud::Error{cloud::ErrorType::accessDenied, "no"});
    }).join();
    ASSERT_TRUE(o.t.untilRecorded("failed c1"));
    EXPECT_EQ(o.t.take(), (Events{"progress c0 5/10", "succeeded c0", "failed c1"}));
    ASSERT_TRUE(o.t.ticks(2));
    EXPECT_EQ(o.t.cloud.calls().size(), 2u); // type 1: no retry

    // A time-out retries the whole exam under the same upload id at the next tick.
    const qov::test::LogRecords info(log::Level::info);
    // This is the last open transfer of the attempt, so its time-out lets the retry begin. The
    // check is answered as before and a creation follows again: 2 + 2 calls and 3 + 3 transfers.
    raw.done(cloud::Error{cloud::ErrorType::operationTimedOut, "No data transferred"});
    ASSERT_TRUE(o.t.until([&] { return o.t.cloud.calls().size() == 4; }));
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 6; }));
    // The first four events are compared: the failure and the three announcements. No "add" stands
    // between them, because a retry goes on under the row that the upload already has.
    const Events events = o.t.take();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(Events(events.begin(), events.begin() + 4), concat({{"failed r0"}, announced}));
    const auto texts = info.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Retrying cloud upload " + braced(o.b.exam.id)),
              texts.end());
    for (const QUuid& id : o.t.uploadIDs) {
        EXPECT_EQ(id, o.t.uploadIDs.front());
    }
}

// The cloud answers a check with S3 info for what it still misses. Info for c3 and c4 out of five
// cines means that 5 - 2 = 3 are held already; those are reported as 100/100 and succeeded without
// a transfer, before the two others are sent.
TEST(UploadChain, ItemsTheCloudHoldsAreReportedUploaded) {
    const qov::test::LogRecords info(log::Level::info);
    OneSeries o(5);
    o.t.cloud.setCheck([&](const exam::Series&) {
        return FakeCloud::Answer{boost::none,
                                 {FakeCloud::infoFor(o.cines[3]), FakeCloud::infoFor(o.cines[4])}};
    });
    o.start();
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2; }));
    const Events announced = zeros({"c0", "c1", "c2", "c3", "c4"});
    EXPECT_EQ(o.t.take(),
              concat({{"add"},
                      announced,
                      announced,
                      {"progress c0 100/100", "succeeded c0", "progress c1 100/100", "succeeded c1",
                       "progress c2 100/100", "succeeded c2", "cine c3", "cine c4"}}));
    const std::string prefix = "Exam " + braced(o.b.exam.id) + ", series " + braced(o.series());
    const auto texts = info.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        prefix + " has 3 of 5 cines with no S3 info (these have been uploaded "
                                 "already), and 2 left to upload"),
              texts.end());
    EXPECT_EQ(o.t.cloud.calls().size(), 1u); // nothing created
}

// An answer with neither an error nor any info means that nothing is missing, so the cine and the
// raw file both succeed untransferred. The path of a raw file is looked up just when the file has
// to be sent, hence no filePath call.
TEST(UploadChain, ASeriesWithNothingMissingEnds) {
    const qov::test::LogRecords info(log::Level::info);
    OneSeries o(1, 1);
    o.t.cloud.setCheck([](const exam::Series&) { return FakeCloud::Answer{}; });
    o.start();
    ASSERT_TRUE(o.t.untilRecorded("succeeded r0"));
    ASSERT_TRUE(o.t.ticks(2));
    EXPECT_TRUE(o.t.transfers.empty());
    EXPECT_TRUE(o.t.store.callsOf("filePath").empty());
    const auto texts = info.texts();
    EXPECT_NE(
        std::find(texts.begin(), texts.end(),
                  "Exam " + braced(o.b.exam.id) + " has no additional items to be uploaded to S3"),
        texts.end());
}

// The creation must return one info per item. Here it returns 1 for 2 cines + 1 raw file, so the
// infos cannot be matched to the items, and the series fails under its own id, once, instead of
// item by item. The count is compared before any raw path is asked for.
TEST(UploadChain, AnInfoCountMismatchFailsTheSeriesOnce) {
    const qov::test::LogRecords fatal(log::Level::fatal);
    OneSeries o(2, 1);
    o.t.cloud.setCreate([&](const exam::Series&, const std::vector<exam::CineRef>&) {
        return FakeCloud::Answer{boost::none, {FakeCloud::infoFor(o.cines[0])}};
    });
    o.start();
    ASSERT_TRUE(o.t.untilRecorded("failed s0"));
    ASSERT_TRUE(o.t.ticks(2));
    const Events events = o.t.take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "failed s0"), 1);
    EXPECT_EQ(events.back(), "failed s0");
    EXPECT_TRUE(o.t.transfers.empty());
    const auto storeCalls = o.t.store.uploadCalls();
    EXPECT_EQ(std::count(storeCalls.begin(), storeCalls.end(), std::string("filePath")), 0);
    const auto texts = fatal.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Mismatch between number of S3Infos (1), and sum of cines to upload "
                            "(2) and raw captures (1) for exam ID " +
                                braced(o.b.exam.id) + ".");
}

// Whether an error is retried depends on the step that met it as well as on its type. A check
// refused with accessDenied is asked again, whereas a transfer that ends with accessDenied is
// final.
TEST(UploadChain, CheckErrorsRetryOrFailByType) {
    struct Case {
        cloud::ErrorType type;
        bool retried;
    };
    const Case cases[] = {
        {cloud::ErrorType::exceptionOcurred, true}, {cloud::ErrorType::accessDenied, true},
        {cloud::ErrorType::invalidToken, true},     {cloud::ErrorType::operationTimedOut, true},
        {cloud::ErrorType::hostNotReachable, true}, {cloud::ErrorType::loggedWithError, false},
        {cloud::ErrorType::serverError, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        OneSeries o(1);
        o.t.cloud.setCheck([&](const exam::Series&) {
            return FakeCloud::Answer{cloud::Error{c.type, "refused"}, {}};
        });
        o.start();
        if (c.retried) {
            // Asked again at every tick while the answer stays.
            ASSERT_TRUE(o.t.until([&] { return o.t.cloud.calls().size() >= 3; }));
            EXPECT_FALSE(o.t.recorded("failed s0"));
        } else {
            ASSERT_TRUE(o.t.untilRecorded("failed s0"));
            ASSERT_TRUE(o.t.ticks(2));
            EXPECT_EQ(o.t.cloud.calls().size(), 1u);
        }
        // A check that ended in an error must not lead to a creation, whether it is retried or
        // not.
        for (const auto& call : o.t.cloud.calls()) {
            EXPECT_TRUE(call.check);
        }
    }
}

// A transfer that timed out asks for a retry, but a sibling of the same attempt is still
// on its way: the retry waits for it, so no item is sent twice at once and the retries of
// one attempt make one. The cloud then lists only what it still misses.
TEST(UploadChain, ARetryWaitsForTheTransfersOfItsAttempt) {
    struct Case {
        const char* name;
        boost::optional<cloud::Error> second;
        std::vector<std::string> resent;
    };
    const Case cases[] = {
        {"the other arrives", boost::none, {"c0"}},
        {"the other times out too",
         cloud::Error{cloud::ErrorType::hostNotReachable, "gone"},
         {"c0", "c1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneSeries o(2);
        // What the second check will list as missing, and so what the retry must send: c0 alone if
        // c1 arrived, both if neither did.
        std::vector<cloud::S3Info> missing;
        for (const std::string& name : c.resent) {
            missing.push_back(FakeCloud::infoFor(o.cines[name == "c0" ? 0 : 1]));
        }
        // The counter is shared so that copies of the lambda count together, and atomic so that
        // the count holds whichever thread asks. The first check answers notFound, which leads to
        // the creation; later ones list what is missing.
        auto checks = std::make_shared<std::atomic<int>>(0);
        o.t.cloud.setCheck([checks, missing](const exam::Series&) {
            if ((*checks)++ == 0) {
                return FakeCloud::Answer{cloud::Error{cloud::ErrorType::notFound, "Not found"}, {}};
            }
            return FakeCloud::Answer{boost::none, missing};
        });
        QSignalSpy ended(o.t.delegator.get(), &CloudDelegator::attemptEnded);
        o.start();
        ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2; }));

        o.t.transfers[0].done(cloud::Error{cloud::ErrorType::operationTimedOut, "stalled"});
        ASSERT_TRUE(o.t.untilRecorded("failed c0"));
        ASSERT_TRUE(o.t.ticks(3));
        // The sharing information is loaded once at the start of an attempt, so the number of
        // loadShare calls stands for the number of attempts.
        const auto shareLoads = [&] {
            const auto calls = o.t.store.uploadCalls();
            return std::count(calls.begin(), calls.end(), std::string("loadShare"));
        };
        EXPECT_EQ(shareLoads(), 1);
        EXPECT_EQ(o.t.transfers.size(), 2u);
        EXPECT_EQ(ended.count(), 0);

        // The answer of the second transfer ends the first attempt and frees the retry, so the
        // total becomes 2 + 1 or 2 + 2 transfers. It is checked again after three more ticks,
        // since a second retry caused by the same attempt would show up as extra transfers.
        o.t.transfers[1].done(c.second);
        ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2 + c.resent.size(); }));
        ASSERT_TRUE(o.t.ticks(3));
        EXPECT_EQ(shareLoads(), 2);
        ASSERT_EQ(o.t.transfers.size(), 2 + c.resent.size());
        for (std::size_t i = 0; i < c.resent.size(); ++i) {
            EXPECT_EQ(o.t.name(o.t.transfers[2 + i].cineID), c.resent[i]);
        }
        EXPECT_EQ(o.t.cloud.calls().size(), 3u); // one more check, nothing created again
        // One attempt has ended and not two: the transfers of the retry are still unanswered.
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(ended[0][0].value<QUuid>(), o.t.uploadIDs.front());
        EXPECT_EQ(ended[0][1].value<QUuid>(), o.b.exam.id);
        for (const QUuid& id : o.t.uploadIDs) {
            EXPECT_EQ(id, o.t.uploadIDs.front());
        }
    }
}

// An upload reads its exam from its ask until nothing of it is queued or running: while it
// waits for the network, runs and waits for its retry; not once it gave up, nor once the
// exam is marked complete while it waits.
TEST(UploadChain, AnUploadLastsFromItsAskUntilNothingOfItIsLeft) {
    OneSeries o(1);
    // Both signals append to the same two lists, so entry i of uploads is the upload id of entry i
    // of held, and the order of begins and ends can be compared directly.
    Events held;
    std::vector<QUuid> uploads;
    QObject::connect(o.t.delegator.get(), &CloudDelegator::transferBegun,
                     [&](QUuid upload, QUuid exam) {
                         held.push_back("begun " + o.t.name(exam));
                         uploads.push_back(upload);
                     });
    QObject::connect(o.t.delegator.get(), &CloudDelegator::transferEnded,
                     [&](QUuid upload, QUuid exam) {
                         held.push_back("ended " + o.t.name(exam));
                         uploads.push_back(upload);
                     });
    o.t.source.online.set(false);
    o.start();
    o.start(); // queued already: the same upload
    ASSERT_TRUE(o.t.ticks(3));
    EXPECT_EQ(held, Events{"begun exam"});

    o.t.source.online.set(true);
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 1; }));
    // The time-out ends an attempt but not the upload, so the retry starts its transfer with no
    // "ended" in between. The accessDenied that follows is not retried and does end it.
    o.t.transfers[0].done(cloud::Error{cloud::ErrorType::operationTimedOut, "stalled"});
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2; }));
    EXPECT_EQ(held, Events{"begun exam"});
    o.t.transfers[1].done(cloud::Error{cloud::ErrorType::accessDenied, "no"});
    ASSERT_TRUE(o.t.until([&] { return held.size() == 2; }));
    EXPECT_EQ(held, (Events{"begun exam", "ended exam"}));
    EXPECT_EQ(uploads, (std::vector<QUuid>{o.t.uploadIDs.front(), o.t.uploadIDs.front()}));

    o.t.source.online.set(false);
    o.start();
    // Marking the exam complete drops the waiting upload within the call, which is why the end is
    // expected here without turning the event loop. This upload has a new id, because the earlier
    // one had ended; asking twice while one was still queued gave the same id.
    o.t.delegator->markExamComplete(o.b.exam.id);
    EXPECT_EQ(held, (Events{"begun exam", "ended exam", "begun exam", "ended exam"}));
    EXPECT_NE(uploads[2], uploads[0]);
    EXPECT_EQ(uploads[3], uploads[2]);
}

// The end of an attempt comes after its last answer or transfer, whatever ended it, and
// the accumulator then forgets the upload.
TEST(UploadChain, AnAttemptEndsWithItsLastTransfer) {
    OneSeries o(2);
    Outcomes out(o.t.delegator.get());
    QSignalSpy ended(o.t.delegator.get(), &CloudDelegator::attemptEnded);
    o.start();
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2; }));
    o.t.transfers[0].progress(5, 10);
    o.t.transfers[0].done(cloud::Error{cloud::ErrorType::accessDenied, "no"});
    // The exam's failure is reported at the first failed item, while c1 is still on its way. It
    // says nothing about whether the attempt is over.
    ASSERT_TRUE(o.t.until([&] { return out.failed == 1; }));
    o.t.transfers[1].progress(10, 10);
    // c0 stopped at 5 of 10 and c1 is at 10 of 10. Summed, that would be 15 of 20 or 75 percent,
    // so reaching 100 shows that a failed item does not hold the percentage back.
    ASSERT_TRUE(o.t.until([&] { return out.percent == 100; }));
    EXPECT_EQ(ended.count(), 0);
    o.t.transfers[1].done(boost::none);
    // QSignalSpy::wait sees only what is emitted while it runs. This relies on the last report
    // being delivered by the event loop and not inside done; a signal emitted before the wait
    // would make it time out.
    ASSERT_TRUE(ended.wait(10000));
    ASSERT_TRUE(o.t.ticks(3));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(out.succeeded, 0);             // the failed item still counts
    EXPECT_EQ(o.t.cloud.calls().size(), 2u); // type 1: no retry

    // Forgotten: a report that came now would start the upload afresh.
    const QUuid upload = o.t.uploadIDs.front();
    // With nothing left of the ended upload, 1 of 4 makes 25 percent. Items remembered from the
    // attempt would have given another figure.
    out.accumulator.itemProgress(upload, o.b.exam.id, o.cines[0], 1, 4);
    ASSERT_TRUE(o.t.until([&] { return out.percent == 25; }));
}

// Counts the attempts that reached the store, as each loads the sharing information once.
// Comparing it before and after a step shows whether a retry was started.
std::size_t shareLoads(const qov::test::FakeUploadStore& store) {
    const std::vector<std::string> calls = store.uploadCalls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "loadShare"));
}

// Makes a new record on each call with just the id set, so two calls with the same id give
// distinct objects for the same user. That is what a refreshed record looks like to the delegator,
// which must compare ids and not pointers.
cloud::UserPtr account(std::int32_t id) {
    auto user = std::make_shared<cloud::UserInfo>();
    user->id = id;
    return user;
}

// Covers both states that an upload can be in when the user changes: one exam has transfers
// running, the other is still queued. The queued one ends within the call; the running one has to
// wait for the answers of its transfers, which are then swallowed.
TEST(UploadChain, AChangeOfUserEndsTheLastUsersUploads) {
    OneSeries o(2);
    Outcomes out(o.t.delegator.get());
    QSignalSpy ended(o.t.delegator.get(), &CloudDelegator::attemptEnded);
    QSignalSpy transferEnded(o.t.delegator.get(), &CloudDelegator::transferEnded);
    o.t.delegator->onNewUserInfo(account(1));
    // A refreshed record of the same user is no change.
    o.t.delegator->onNewUserInfo(account(1));
    o.start();
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2; }));
    // A second exam waits for its tick, offline.
    o.t.source.online.set(false);
    // The store is not stocked with this exam: it is dropped while offline, before anything of it
    // is loaded.
    ExamBuilder waiting;
    waiting.addSession(1);
    o.t.delegator->uploadExam(waiting.ptr());
    const std::size_t shares = shareLoads(o.t.store);
    o.t.take();

    o.t.delegator->onNewUserInfo(account(2));
    // The waiting exam is dropped at once; the running attempt ends with its transfers and
    // reports nothing: no progress, no success, no retry.
    EXPECT_EQ(transferEnded.count(), 1);
    o.t.transfers[0].progress(10, 10);
    o.t.transfers[0].done(boost::none);
    o.t.transfers[1].done(cloud::Error{cloud::ErrorType::operationTimedOut, "slow"});
    ASSERT_TRUE(ended.wait(10000));
    // Going online again and letting ticks pass gives a leftover retry its chance to run. No
    // event, no new loadShare and no third cloud call show that there was none.
    o.t.source.online.set(true);
    ASSERT_TRUE(o.t.ticks(3));
    EXPECT_EQ(o.t.take(), Events{});
    EXPECT_EQ(out.succeeded, 0);
    EXPECT_EQ(shareLoads(o.t.store), shares);
    EXPECT_EQ(o.t.cloud.calls().size(), 2u);
    // One end for the exam that waited and one for the exam that ran.
    EXPECT_EQ(transferEnded.count(), 2);

    // The next user's upload goes as any.
    o.start();
    // Two transfers of the first user's upload and two of the new one.
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 4; }));
}

// Holds the check's answer back so that it arrives in the middle of a sign-in. The creation must
// then wait until the sign-in is settled: it goes on with the token held by then if the user is
// the same or the sign-in failed, and is dropped if another user came, whether that user is given
// before or after the sign-in ends.
TEST(UploadChain, NothingGoesWithTheTokenOfASignInUnderWay) {
    // The cloud takes the sign-in's token before the delegator is given its user; a step of
    // the chain answered in between asks for the series' creation.
    struct Case {
        const char* name;
        const char* token;   ///< what the cloud holds once the sign-in is answered
        std::int32_t user;   ///< the user given (0: none, the sign-in failed)
        bool userFirst;      ///< the user given before the end of the sign-in
        const char* created; ///< the token the creation goes with; null when dropped
    };
    const Case cases[] = {
        {"another user", "tok-B", 2, false, nullptr},
        {"another user, given first", "tok-B", 2, true, nullptr},
        {"the same user", "tok-A2", 1, false, "tok-A2"},
        {"a failed sign-in", "tok-A", 0, false, "tok-A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneSeries o(2);
        Outcomes out(o.t.delegator.get());
        QSignalSpy ended(o.t.delegator.get(), &CloudDelegator::attemptEnded);
        o.t.delegator->onNewUserInfo(account(1));
        o.t.cloud.setToken("tok-A");
        o.t.cloud.hold(o.series());
        o.start();
        ASSERT_TRUE(o.t.until([&] { return o.t.cloud.calls().size() == 1; }));
        // Clears the first announcement of the items, so that the next "progress c1 0/0" can only
        // come from the check's answer.
        o.t.take();

        o.t.delegator->onSigningIn(true);
        o.t.cloud.setToken(c.token);
        o.t.cloud.release(o.series());
        // The check's answer announces its items again, then asks for the creation.
        ASSERT_TRUE(o.t.until([&] {
            const Events events = o.t.take();
            return std::find(events.begin(), events.end(), "progress c1 0/0") != events.end();
        }));
        EXPECT_EQ(o.t.cloud.calls().size(), 1u);
        if (c.user != 0 && c.userFirst) {
            o.t.delegator->onNewUserInfo(account(c.user));
        }
        o.t.delegator->onSigningIn(false);
        if (c.user != 0 && !c.userFirst) {
            o.t.delegator->onNewUserInfo(account(c.user));
        }
        if (c.created) {
            ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2; }));
            for (Transfer& transfer : o.t.transfers) {
                transfer.progress(10, 10);
                transfer.done(boost::none);
            }
            ASSERT_TRUE(o.t.until([&] { return out.succeeded == 1 && ended.count() == 1; }));
        } else {
            ASSERT_TRUE(o.t.until([&] { return ended.count() == 1; }));
            ASSERT_TRUE(o.t.ticks(3));
            EXPECT_EQ(out.succeeded, 0);
            EXPECT_TRUE(o.t.transfers.empty());
        }
        const std::vector<FakeCloud::Call> calls = o.t.cloud.calls();
        EXPECT_EQ(calls.size(), c.created ? 2u : 1u);
        EXPECT_EQ(calls[0].token.toStdString(), "tok-A");
        if (calls.size() == 2) {
            EXPECT_FALSE(calls[1].check);
            // The fallback text also covers a creation that should have been dropped: no token
            // equals it, so the failure message shows which token was sent.
            EXPECT_EQ(calls[1].token.toStdString(), c.created ? c.created : "none for user 1");
        }
    }
}

// One step fails per case, and the failure should reach no further than what that step serves: the
// exam for its list of cines, the series for its creation or images, the single item for a raw
// path. The other two items are then still sent, hence two transfers. A time-out in the creation
// is final, unlike one in a check or a transfer.
TEST(UploadChain, CreationErrorsAndStoreFailuresEndTheirPart) {
    struct Case {
        const char* name;
        std::function<void(OneSeries&)> script;
        std::string failed;
        std::size_t transfers;
    };
    const Case cases[] = {
        {"creation refused",
         [](OneSeries& o) {
             o.t.cloud.setCreate([](const exam::Series&, const std::vector<exam::CineRef>&) {
                 return FakeCloud::Answer{cloud::Error{cloud::ErrorType::operationTimedOut, "x"},
                                          {}};
             });
         },
         "failed s0", 0},
        {"cines not loaded", [](OneSeries& o) { o.t.store.failUploadNext("loadCines", "locked"); },
         "failed exam", 0},
        {"images not loaded",
         [](OneSeries& o) { o.t.store.failUploadNext("loadImages", "locked"); }, "failed s0", 0},
        {"fewer bundles than cines", [](OneSeries& o) { o.t.store.dropImages(o.cines[1]); },
         "failed s0", 0},
        {"raw path unknown", [](OneSeries& o) { o.t.store.failUploadNext("filePath", "gone"); },
         "failed r0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneSeries o(2, 1);
        c.script(o);
        o.start();
        if (!c.failed.empty()) {
            ASSERT_TRUE(o.t.untilRecorded(c.failed));
        }
        // At least the expected number is awaited first, then ticks pass before the exact count is
        // compared, so that a transfer sent too many is noticed as well.
        ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() >= c.transfers; }));
        ASSERT_TRUE(o.t.ticks(3));
        EXPECT_EQ(o.t.transfers.size(), c.transfers);
        const Events events = o.t.take();
        // rfind with position 0 tests for a prefix, so failures are counted under any name: there
        // must be one in all, not one for the series plus one for its items.
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind("failed", 0) == 0; }),
                  c.failed.empty() ? 0 : 1);
    }
}

// An exam without sessions gives no series to check, so the failure is reported under the exam's
// own id. The log record is awaited on its own, which keeps the test free of the order in which
// event and record are made.
TEST(UploadChain, AnExamThatCannotBeSplitFailsAsAWhole) {
    const qov::test::LogRecords fatal(log::Level::fatal);
    DelegatorTest t;
    ExamBuilder b; // no session
    t.nameId(b.exam.id, "exam");
    t.delegator->uploadExam(b.ptr());
    ASSERT_TRUE(t.untilRecorded("failed exam"));
    ASSERT_TRUE(t.until([&] { return !fatal.texts().empty(); }));
    EXPECT_NE(fatal.texts().back().find("Cannot split exam " + braced(b.exam.id) +
                                        " since it has no sessions"),
              std::string::npos);
}

// The captures are filled in when three things hold: the share has a video, the exam has one
// series, and no capture was chosen. The other three cases break one condition each and expect the
// stored share unchanged.
TEST(UploadChain, AVideoShareOfOneSeriesSelectsAllItsCaptures) {
    exam::Share video;
    video.video = exam::VideoShare{"a@b.example", "Clip"};
    exam::Share chosen = video;
    chosen.captures = {"x"};
    exam::Share plain;
    plain.publicMessage = QStringLiteral("hello");
    struct Case {
        const char* name;
        exam::Share share;
        int series;
        bool filled;
    };
    const Case cases[] = {{"video, one series", video, 1, true},
                          {"video, two series", video, 2, false},
                          {"video with a chosen capture", chosen, 1, false},
                          {"no video", plain, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneSeries o(2);
        if (c.series == 2) {
            o.addSeries(1, 0);
            o.b.stock(o.t.store);
        }
        o.t.store.setShare(std::make_shared<const exam::Share>(c.share));
        o.start();
        ASSERT_TRUE(o.t.until(
            [&] { return o.t.cloud.calls().size() == static_cast<std::size_t>(2 * c.series); }));
        exam::Share expected = c.share;
        if (c.filled) {
            for (const exam::Capture& capture : o.b.exam.sessions[0].captures) {
                expected.captures.push_back(capture.id.toString(QUuid::WithoutBraces));
            }
        }
        for (const auto& call : o.t.cloud.calls()) {
            if (!call.check) {
                ASSERT_TRUE(call.share);
                EXPECT_EQ(*call.share, expected);
            }
        }
    }
}

// The stored share is not empty, so the empty one that reaches the creation proves that the load
// failed and was passed over. An error given as an answer costs just the sharing; a store that
// throws in the same step fails the exam.
TEST(UploadChain, AFailedShareLoadGoesOnWithoutSharing) {
    const qov::test::LogRecords warn(log::Level::warn);
    OneSeries o(1);
    o.t.store.setShare(std::make_shared<const exam::Share>(exam::Share{{"x"}, {}, {}, {}}));
    o.t.store.failUploadNext("loadShare", "unreadable");
    o.start();
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 1; }));
    EXPECT_EQ(*o.t.cloud.calls().back().share, exam::Share());
    EXPECT_EQ(warn.texts().front(), "Unable to load sharing information for exam " +
                                        braced(o.b.exam.id) + ": unreadable");
}

// The store lists c0 and c2 while the exam still refers to c1. The images are requested for the
// two that are known, and the third is logged with its exam, series and capture instead of failing
// the series.
TEST(UploadChain, ACineMissingFromTheStoreIsLeftOut) {
    const qov::test::LogRecords error(log::Level::error);
    OneSeries o(3);
    auto listed = o.b.cines;
    listed.erase(listed.begin() + 1);
    o.t.store.setCines(listed);
    o.start();
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2; }));
    EXPECT_EQ(o.t.store.imageRequests().front(), (std::vector<QUuid>{o.cines[0], o.cines[2]}));
    const exam::Session& s = o.b.exam.sessions[0];
    EXPECT_EQ(error.texts().front(), "Unable to find cine " + braced(o.cines[1]) + " for exam " +
                                         braced(o.b.exam.id) + " series " + braced(s.id) +
                                         " capture " + braced(s.captures[1].id));
}

// The first series finishes while the second's check is still out: the exam's upload is
// not complete until the second series' items are done too.
TEST(UploadChain, AnExamCompletesOnlyWithItsLastSeries) {
    OneSeries o(1);
    o.addSeries(1, 0);
    o.b.stock(o.t.store);
    Outcomes out(o.t.delegator.get());
    // References, so that the waits below read the counts as the signals change them.
    const int& examsDone = out.succeeded;
    const int& percent = out.percent;

    o.t.cloud.hold(o.series(1));
    o.start();
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 1; }));
    o.t.transfers[0].progress(10, 10);
    o.t.transfers[0].done(boost::none);
    // The second series is announced as 0/0 and adds nothing to the total, so 10 of 10 already
    // shows 100 percent. The percentage alone therefore does not tell that the exam is done; the
    // item still open does.
    ASSERT_TRUE(o.t.until([&] { return percent == 100; }));
    ASSERT_TRUE(o.t.ticks(2));
    EXPECT_EQ(examsDone, 0);

    o.t.cloud.release(o.series(1));
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 2; }));
    o.t.transfers[1].progress(30, 30);
    o.t.transfers[1].done(boost::none);
    ASSERT_TRUE(o.t.until([&] { return examsDone == 1; }));
}

// A series with nothing to send (no capture, or none kept) is still created in the cloud;
// it stands as one item under its own id, so its exam's upload ends.
TEST(UploadChain, ASeriesWithoutItemsEndsOnceTheCloudHoldsIt) {
    for (const bool inCloud : {false, true}) {
        SCOPED_TRACE(inCloud ? "held by the cloud" : "created");
        OneSeries o(0);
        if (inCloud) {
            // An empty answer says that the cloud holds the series, so the check is the only call.
            // Without it a creation follows, which makes two. The events are the same either way.
            o.t.cloud.setCheck([](const exam::Series&) { return FakeCloud::Answer{}; });
        }
        Outcomes out(o.t.delegator.get());
        o.start();
        ASSERT_TRUE(o.t.until([&] { return out.succeeded == 1; }));
        EXPECT_EQ(out.failed, 0);
        EXPECT_EQ(out.percent, 100);
        EXPECT_EQ(o.t.take(), (Events{"add", "progress s0 0/0", "progress s0 0/0",
                                      "progress s0 100/100", "succeeded s0"}));
        EXPECT_EQ(o.t.cloud.calls().size(), inCloud ? 1u : 2u);
        EXPECT_TRUE(o.t.transfers.empty());
    }
}

// The series without items is answered last: the exam waits for it, then ends once.
TEST(UploadChain, AnExamWaitsForItsSeriesWithoutItems) {
    OneSeries o(0);
    o.addSeries(1, 0);
    o.b.stock(o.t.store);
    Outcomes out(o.t.delegator.get());
    // The session without captures is the first, s0, so the cine of the second session is still
    // named c0. Holding s0 back lets that cine finish first.
    o.t.cloud.hold(o.series(0));
    o.start();
    ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() == 1; }));
    o.t.transfers[0].progress(10, 10);
    o.t.transfers[0].done(boost::none);
    ASSERT_TRUE(o.t.untilRecorded("succeeded c0"));
    ASSERT_TRUE(o.t.ticks(2));
    EXPECT_EQ(out.succeeded, 0);

    o.t.cloud.release(o.series(0));
    ASSERT_TRUE(o.t.until([&] { return out.succeeded == 1; }));
    // Further ticks after the end would show a second completion of the same exam.
    ASSERT_TRUE(o.t.ticks(2));
    EXPECT_EQ(out.succeeded, 1);
    EXPECT_EQ(out.failed, 0);
}

// A store that throws instead of answering ends the part of the upload it was asked for
// as failed, with the reason logged; nothing escapes into the event loop, and the rest of
// the exam goes on.
TEST(UploadChain, AThrowingStoreEndsItsPartAsFailed) {
    struct Case {
        const char* op;
        const char* action;
        std::string failed;
        std::size_t transfers;
    };
    // The action is the wording expected in the log, and the failed name shows how far the failure
    // reaches. Four steps stop the upload before any transfer; a raw path that cannot be found
    // leaves the two cines to be sent.
    const Case cases[] = {
        {"loadShare", "load sharing information", "failed exam", 0},
        {"loadCines", "load cineloops", "failed exam", 0},
        {"loadStatus", "load status", "failed exam", 0},
        {"loadImages", "load images", "failed s0", 0},
        {"filePath", "find a raw data file", "failed r0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        const qov::test::LogRecords fatal(log::Level::fatal);
        OneSeries o(2, 1);
        Outcomes out(o.t.delegator.get());
        o.t.store.throwNext(c.op, "disk gone");
        o.start();
        ASSERT_TRUE(o.t.untilRecorded(c.failed));
        ASSERT_TRUE(o.t.until([&] { return out.failed == 1; }));
        ASSERT_TRUE(o.t.until([&] { return o.t.transfers.size() >= c.transfers; }));
        ASSERT_TRUE(o.t.ticks(2));
        EXPECT_EQ(o.t.transfers.size(), c.transfers);
        const auto texts = fatal.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "The exam store failed to " + std::string(c.action) + " for exam " +
                                braced(o.b.exam.id) + ": disk gone"),
                  texts.end());
        const auto calls = o.t.store.uploadCalls();
        // A second loadShare would mean a second attempt. In the first case the call that threw is
        // the one counted.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("loadShare")), 1); // no retry
    }
}

// A cloud client that throws instead of answering ends the series as failed, as a store
// does; nothing escapes into the event loop and the exam is not asked again.
TEST(UploadChain, AThrowingCloudEndsTheSeriesAsFailed) {
    struct Case {
        const char* name;
        bool inCheck;
        const char* action;
        std::size_t calls;
    };
    // The calls are counted up to and including the one that throws: the check alone, or the check
    // and then the creation.
    const Case cases[] = {{"check", true, "check a series", 1},
                          {"creation", false, "create a series", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qov::test::LogRecords fatal(log::Level::fatal);
        OneSeries o(2, 1);
        Outcomes out(o.t.delegator.get());
        if (c.inCheck) {
            // The return type has to be spelled out: the body does nothing but throw, so it would
            // be deduced as void and the lambda would not fit a function that returns an answer.
            o.t.cloud.setCheck([](const exam::Series&) -> FakeCloud::Answer {
                throw std::runtime_error("offline");
            });
        } else {
            o.t.cloud.setCreate(
                [](const exam::Series&, const std::vector<exam::CineRef>&) -> FakeCloud::Answer {
                    throw std::runtime_error("offline");
                });
        }
        o.start();
        ASSERT_TRUE(o.t.untilRecorded("failed s0"));
        ASSERT_TRUE(o.t.until([&] { return out.failed == 1; }));
        ASSERT_TRUE(o.t.ticks(2));
        EXPECT_EQ(out.succeeded, 0);
        EXPECT_EQ(o.t.cloud.calls().size(), c.calls);
        EXPECT_TRUE(o.t.transfers.empty());
        const auto texts = fatal.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "The cloud failed to " + std::string(c.action) + " for exam " +
                                braced(o.b.exam.id) + ": offline"),
                  texts.end());
    }
}

} // namespace
} // namespace qov::upload::test

namespace qov::upload::test {
namespace {

// An image and a cine captured during one freeze share the frozen cine: it is one item of
// the series, sent once, not one per capture.
TEST(UploadChain, ACineThatSeveralCapturesShowIsOneItem) {
    const QUuid cine = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    exam::Series series;
    // Four captures show two cines, so three of them share one. Their own ids all differ, which
    // leaves the cine id as the thing that duplicates are recognised by.
    for (const QUuid& id : {cine, cine, other, cine}) {
        exam::Capture capture;
        capture.id = QUuid::createUuid();
        exam::Context context;
        context.cine.id = id;
        capture.contexts.push_back(context);
        series.captures.push_back(capture);
    }
    const QDateTime when = QDateTime::currentDateTime();
    // Listed in the opposite order to the captures and with the same time, so neither the store's
    // order nor the date can produce the expected result, cine before other, by chance.
    const std::vector<exam::CineStatus> stored{{other, when, {}}, {cine, when, {}}};
    const std::vector<exam::CineRef> relevant = findRelevantCines(series, stored);
    ASSERT_EQ(relevant.size(), 2u);
    EXPECT_EQ(relevant[0].id, cine) << "in capture order";
    EXPECT_EQ(relevant[1].id, other);
}

} // namespace
} // namespace qov::upload::test
