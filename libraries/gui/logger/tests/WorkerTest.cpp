/*
 * Runs a real Worker against a temporary folder and checks the log files it leaves behind. A test
 * starts a worker for some levels, logs through QOV_LOG or publish, destroys the worker and then
 * reads the files. The destruction is what makes the reading sound: queued records are on disk
 * once worker.reset() returns. Queries such as logsSize answer through callbacks while the worker
 * lives, so those tests wait on promises instead. Time comes from a clock the test sets, which
 * fixes the folder names in advance.
 */
#include "gui/logger/Worker.h"

#include "core/log/Entry.h"
#include "core/log/Log.h"
#include "core/testsupport/WaitUntil.h"
#include "core/util/DirectorySize.h"
#include "core/zip/Archive.h"
#include "gui/logger/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qov::log {
namespace {

using test::localMs;
using test::message;
using test::parse;
using test::readLines;

/// Holds the worker thread inside a task until released, so that the test controls what
/// is queued behind it.
class Stall {
public:
    // logsSize serves only as a way to run a callback on the worker thread. The promise sits
    // behind a shared_ptr and the future is shared because a lambda holding either one directly
    // could not be copied.
    explicit Stall(Worker& worker) {
        auto entered = std::make_shared<std::promise<void>>();
        std::future<void> inside = entered->get_future();
        worker.logsSize([entered, released = release_.get_future().share()](qint64) {
            entered->set_value();
            released.wait();
        });
        // Without this wait the constructor could return before the worker is held, and records
        // logged next might be written at once.
        qov::test::getWithin(inside);
    }
    // Releasing happens at the end of the scope, so a Stall needs a block that closes before
    // worker.reset(); the worker cannot finish its queue while it is held.
    ~Stall() { release_.set_value(); }
    Stall(const Stall&) = delete;
    Stall& operator=(const Stall&) = delete;

private:
    std::promise<void> release_;
};

// Each test gets its own fixture and so an empty folder, which is why the paths can count on
// "Session 001".
class WorkerTest : public ::testing::Test {
protected:
    // The clock handed over shares its time with the fixture's, so a later clock.set() also
    // reaches a worker that is already running.
    std::unique_ptr<Worker> start(const std::vector<Level>& levels) {
        return std::make_unique<Worker>(levels, QDir(root.path()), clock.clock());
    }
    QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    QStringList messages(const QString& relative) const {
        QStringList result;
        for (const QByteArray& line : readLines(path(relative))) {
            result.append(message(line));
        }
        return result;
    }

    QTemporaryDir root;
    test::ManualClock clock{localMs(2024, 3, 10)};
    const QString events = "2024-03/10/Session 001/events.log";
};

TEST_F(WorkerTest, WritesTheRecordsOfItsLevelsOnly) {
    auto worker = start({Level::info, Level::error});
    EXPECT_TRUE(isEnabled(Level::info));
    EXPECT_FALSE(isEnabled(Level::debug));
    QOV_LOG(info) << "count " << 3;
    QOV_LOG(debug) << "not written";
    QOV_LOG(error) << "bad";
    // This publish skips the check of the logging macro and still must leave no line, as the
    // worker is not connected to warn.
    publish(Level::warn, Info{"x.cpp", 1, "f"}, "not connected");
    worker.reset();
    EXPECT_FALSE(isEnabled(Level::info));

    const QList<QByteArray> lines = readLines(path(events));
    // One version line comes first, then the two records of enabled levels: 1 + 2 = 3.
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject first = parse(lines[1]);
    EXPECT_EQ(first.value("message"), "count 3");
    EXPECT_EQ(first.value("level"), "info");
    EXPECT_EQ(first.value("info").toObject().value("file"),
              "libraries/gui/logger/tests/WorkerTest.cpp");
    EXPECT_EQ(first.value("info").toObject().value("function"), "TestBody");
    EXPECT_EQ(message(lines[2]), "bad");
}

// The time of a record is fixed when it is logged, not when it is written, and that time also
// picks the day folder.
TEST_F(WorkerTest, RecordsAreStampedAndFiledByTheirReceiptTime) {
    clock.set(localMs(2024, 3, 10, 23, 59, 59, 999));
    auto worker = start({Level::info});
    {
        Stall stall(*worker);
        QOV_LOG(info) << "just before midnight";
        // The record is still queued behind the stall here. If the worker read the clock on
        // writing, the record would land in the folder of the 11th.
        clock.set(localMs(2024, 3, 11, 0, 0, 1));
    }
    QOV_LOG(info) << "after midnight";
    worker.reset();

    const QList<QByteArray> old = readLines(path("2024-03/10/Session 001/events.log"));
    ASSERT_EQ(old.size(), 3);
    EXPECT_EQ(message(old[1]), "just before midnight");
    EXPECT_TRUE(parse(old[1]).value("timestamp").toString().startsWith("2024-03-10T23:59:59.999"));
    EXPECT_TRUE(message(old[2]).endsWith("log continues on 2024-03-11"));
    const QStringList fresh = messages("2024-03/11/Session 001/events.log");
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_TRUE(fresh[1].endsWith("log continued from 2024-03-10"));
    EXPECT_EQ(fresh[2], "after midnight");
}

// Each mention of a level connects once more, so one record arrives twice in a row. The writer
// folds the repeat into a " x 2" line, which appears when another text follows or the worker ends.
TEST_F(WorkerTest, ALevelGivenTwiceIsWrittenTwiceAndFolded) {
    auto worker = start({Level::info, Level::info});
    QOV_LOG(info) << "twice";
    QOV_LOG(info) << "different";
    worker.reset();
    EXPECT_EQ(messages(events),
              (QStringList{"Version info", "twice", " x 2", "different", " x 2"}));
}

// The folder is made at the start, whereas the events file waits for a first record.
TEST_F(WorkerTest, NoLevelsWriteNothingButTheSessionFolderExists) {
    auto worker = start({});
    EXPECT_FALSE(isEnabled(Level::info));
    publish(Level::info, Info{"x.cpp", 1, "f"}, "nobody listens");
    worker.reset();
    EXPECT_TRUE(QDir(path("2024-03/10/Session 001")).exists());
    EXPECT_FALSE(QFile::exists(path(events)));
}

TEST_F(WorkerTest, SetLevelsSwitchesWhatIsWritten) {
    auto worker = start({Level::warn, Level::fatal});
    QOV_LOG(warn) << "warn 1";
    QOV_LOG(error) << "error 1";
    // The new list replaces the old one and is not applied backwards: "warn 1" stays although warn
    // is now off, and "error 1" stays lost although error is now on.
    worker->setLevels({Level::error, static_cast<Level>(8)});
    EXPECT_FALSE(isEnabled(Level::warn));
    EXPECT_FALSE(isEnabled(Level::fatal));
    QOV_LOG(warn) << "warn 2";
    QOV_LOG(error) << "error 2";
    worker.reset();
    EXPECT_EQ(messages(events), (QStringList{"Version info", "warn 1", "error 2"}));
}

TEST_F(WorkerTest, LoggingDoesNotWaitForTheWriter) {
    auto worker = start({Level::info});
    {
        // The writer is held; were a log site to wait for it, this would never finish.
        Stall stall(*worker);
        std::thread other([] {
            for (int i = 0; i < 500; ++i) {
                QOV_LOG(info) << "other " << i;
            }
        });
        // Joining inside the block is the actual check, since all 500 records must be accepted
        // while the writer is still held.
        other.join();
    }
    worker.reset();
    // 500 records and the version line.
    EXPECT_EQ(readLines(path(events)).size(), 501);
}

TEST_F(WorkerTest, RecordsFromManyThreadsAreWrittenWholeAndInOrderPerThread) {
    constexpr int threads = 8;
    constexpr int perThread = 400;
    auto worker = start({Level::info, Level::debug});
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t) {
        loggers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                // Alternating levels shows that the order of a thread holds across levels, not
                // just within one.
                QOV_LOG_AT(i % 2 ? Level::debug : Level::info) << t << ' ' << i;
            }
        });
    }
    for (auto& thread : loggers) {
        thread.join();
    }
    worker.reset();

    const QList<QByteArray> lines = readLines(path(events));
    // 1 + 8 * 400 = 3201 lines, so nothing is lost or folded; thread and counter make each text
    // unique.
    ASSERT_EQ(lines.size(), 1 + threads * perThread);
    std::vector<int> next(threads, 0);
    for (int n = 1; n < lines.size(); ++n) {
        const QStringList parts = message(lines[n]).split(' ');
        ASSERT_EQ(parts.size(), 2) << lines[n].toStdString();
        const int t = parts[0].toInt();
        // next[t] is the counter expected from thread t. Threads may interleave freely, but a gap,
        // repeat or swap within one thread fails here.
        ASSERT_EQ(parts[1].toInt(), next[t]++);
    }
}

TEST_F(WorkerTest, RecordsStillArrivingWhileTheWorkerGoesAreDropped) {
    std::atomic<bool> stop{false};
    std::atomic<int> logged{0};
    std::vector<std::thread> loggers;
    auto worker = start({Level::info});
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([&stop, &logged] {
            while (!stop.load()) {
                QOV_LOG(info) << "busy";
                // The hub publishes whether or not anyone is connected at this moment.
                publish(Level::info, Info{"x.cpp", 1, "f"}, "direct");
                ++logged;
            }
        });
    }
    // Every logger is busy before the worker goes.
    EXPECT_TRUE(qov::test::waitUntil([&] { return logged >= 400; }));
    // The order matters: stopping the loggers first would leave nothing arriving during the
    // destruction.
    worker.reset();
    stop.store(true);
    for (auto& thread : loggers) {
        thread.join();
    }
    // How many records got through depends on timing, so the test only asks that each line is
    // whole JSON.
    for (const QByteArray& line : readLines(path(events))) {
        ASSERT_FALSE(parse(line).isEmpty()) << line.toStdString();
    }
}

TEST_F(WorkerTest, QueriesAndHousekeepingRunInOrderAfterTheRecords) {
    // With the clock at 10 March these folders are eight and seven days old. Clearing removes the
    // first and keeps the second, which pins down the age limit.
    QDir(root.path()).mkpath("2024-03/02/Session 001");
    QDir(root.path()).mkpath("2024-03/03/Session 001");
    auto worker = start({Level::info});
    QOV_LOG(info) << "before clearing";

    std::promise<void> cleared;
    worker->clearLogs([&] { cleared.set_value(); });
    std::promise<qint64> size;
    // Queued behind the clearing, so the size must already exclude the removed folder and include
    // the "Clearing logs..." line. Nothing is logged afterwards, which keeps the later comparison
    // with directorySize exact.
    worker->logsSize([&](qint64 bytes) { size.set_value(bytes); });
    qov::test::getWithin(cleared.get_future());
    const qint64 answered = qov::test::getWithin(size.get_future());

    EXPECT_EQ(test::subfolders(path("2024-03")), (QStringList{"03", "10"}));
    EXPECT_EQ(messages(events),
              (QStringList{"Version info", "before clearing", "Clearing logs..."}));
    EXPECT_EQ(answered, directorySize(QDir(root.path())));
    EXPECT_GT(answered, 0);
}

TEST_F(WorkerTest, ZipAnswersSuccessOrTheReasonForFailure) {
    auto worker = start({Level::info});
    QOV_LOG(info) << "packed";

    std::promise<boost::optional<std::string>> done;
    worker->zipLogs(path("logs.zip"), [&](const auto& error) { done.set_value(error); });
    // An empty optional means success; a failure carries its text.
    EXPECT_FALSE(qov::test::getWithin(done.get_future()));
    std::set<std::string> names;
    zip::decompress(QFile::encodeName(path("logs.zip")).toStdString(),
                    [&](const std::string& name, const std::vector<unsigned char>&) {
                        names.insert(name);
                        return false;
                    });
    // The archive is created inside the folder being packed, yet must not contain itself.
    EXPECT_EQ(names, std::set<std::string>{events.toStdString()});

    std::promise<boost::optional<std::string>> failed;
    worker->zipLogs(path("no/such/folder/logs.zip"),
                    [&](const auto& error) { failed.set_value(error); });
    const boost::optional<std::string> error = qov::test::getWithin(failed.get_future());
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->empty());

    // The worker goes on after a failure.
    QOV_LOG(info) << "after";
    worker.reset();
    EXPECT_EQ(messages(events).last(), "after");
}

TEST_F(WorkerTest, ScannerEntriesAreWrittenWithTheirOwnUtcTimes) {
    // Entries handed over directly are written even though no level is connected.
    auto worker = start({});
    auto entries = std::make_shared<Entries>();
    entries->entries = {
        {0, Level::warn, "../embedded/fw/net.c", 12, "poll", "link down"},
        {1710079387123, Level::monitor, "fw.c", 1, "status", "1, 0, 30.0"},
        {1710079387124, Level::info, "fw.c", 2, "status", "up"},
    };
    worker->writeEntries("Q7", entries);
    // A null list is accepted and adds nothing, as the two lines counted below show.
    worker->writeEntries("Q7", nullptr);
    worker.reset();

    // The session folder follows the worker's clock, not the entries: the one stamped 1970 is
    // filed under 10 March 2024 as well.
    const QList<QByteArray> main = readLines(path("2024-03/10/Session 001/Q7_quorvel.log"));
    ASSERT_EQ(main.size(), 2);
    const QJsonObject first = parse(main[0]);
    EXPECT_EQ(first.value("timestamp"), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(first.value("level"), "warn");
    EXPECT_EQ(first.value("info").toObject().value("file"), "embedded/fw/net.c");
    EXPECT_EQ(first.value("info").toObject().value("line"), 12);
    EXPECT_EQ(parse(main[1]).value("timestamp"), "2024-03-10T14:03:07.124Z");
    // Monitor entries go to a file of their own as bare text. value(1) gives an empty array if the
    // second line is missing, so the check fails without reading out of range.
    EXPECT_EQ(readLines(path("2024-03/10/Session 001/Q7_monitor.log")).value(1), "1, 0, 30.0");
}

} // namespace
} // namespace qov::log
