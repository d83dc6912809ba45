/*
 * Runs UserPictureCache against a real SQLite file in a temporary directory. Spies record each
 * published list, and the stored rows are read over a second connection once the cache has been
 * destroyed, since its destructor waits for the queued writes. The load result reaches the cache
 * only when a test turns the event loop, which lets tests call slots before the load or destroy
 * the cache ahead of it. Lists are compared as short texts such as "[1:a 2:b]".
 */
#include "gui/userpicturecache/UserPictureCache.h"

#include "core/testsupport/DamagedFiles.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qov {
namespace {

using cloud::UserPicture;
using cloud::UserPicturesPtr;

/// A list as "id:bytes" entries, null as "null": short to compare and to read in failures.
std::string shown(const UserPicturesPtr& list) {
    // Null and empty must look different, because clear publishes null while an empty batch after
    // it publishes "[]".
    if (!list) {
        return "null";
    }
    std::string text;
    for (const UserPicture& p : *list) {
        // An entry with empty bytes still shows its id, so ids 1 and 3 with only the first holding
        // "x" read "[1:x 3:]".
        text +=
            (text.empty() ? "" : " ") + std::to_string(p.id) + ":" + p.pictureData.toStdString();
    }
    return "[" + text + "]";
}

UserPicturesPtr pictures(std::vector<UserPicture> list) {
    return std::make_shared<const std::vector<UserPicture>>(std::move(list));
}

std::vector<std::string> emitted(const QSignalSpy& spy) {
    std::vector<std::string> lists;
    // One entry per signal, each with the whole list at that moment, so an unwanted extra signal
    // makes a comparison fail too.
    for (const QList<QVariant>& arguments : spy) {
        lists.push_back(shown(arguments.at(0).value<UserPicturesPtr>()));
    }
    return lists;
}

class PictureCache : public ::testing::Test {
protected:
    /// A cache over the directory with spies on both signals.
    struct Running {
        // At the end of a scope the members go in reverse order, the cache last. Its destructor
        // drains the worker, so the file can be inspected right after the scope.
        std::unique_ptr<UserPictureCache> cache;
        std::unique_ptr<QSignalSpy> users;
        std::unique_ptr<QSignalSpy> institutions;

        /// Waits until the stored lists have been applied.
        void loaded() const {
            ASSERT_TRUE(test::processUntil([&] { return !users->isEmpty(); }));
            // An early call may already have satisfied the wait for users. The cache publishes
            // users before institutions when it loads, so this second wait makes sure that the
            // load itself has been applied.
            ASSERT_TRUE(test::processUntil([&] { return !institutions->isEmpty(); }));
        }
    };

    Running start() {
        Running running;
        running.cache = std::make_unique<UserPictureCache>(QDir(folder), queue);
        // Attaching the spies after construction misses nothing, because the load result is
        // delivered only when the event loop runs.
        running.users =
            std::make_unique<QSignalSpy>(running.cache.get(), &UserPictureCache::usersChanged);
        running.institutions = std::make_unique<QSignalSpy>(running.cache.get(),
                                                            &UserPictureCache::institutionsChanged);
        return running;
    }

    /// The rows of a table as stored, in id order, read over a connection of the test's.
    std::string stored(const QString& table, const QString& extra = QString()) {
        std::string text;
        {
            // The inner block destroys the query and the handle before removeDatabase below, which
            // expects the connection to be out of use. The name differs from the cache's own
            // connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "inspect");
            db.setDatabaseName(folder + "/user_pictures.sqlite3");
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            // Runs ahead of the SELECT, so the returned text already shows what the statement
            // changed.
            if (!extra.isEmpty()) {
                EXPECT_TRUE(query.exec(extra)) << extra.toStdString();
            }
            EXPECT_TRUE(query.exec("SELECT id, pictureData FROM " + table + " ORDER BY id"));
            while (query.next()) {
                text += (text.empty() ? "" : " ") + query.value(0).toString().toStdString() + ":" +
                        query.value(1).toByteArray().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
        return "[" + text + "]";
    }

    // Borrows the connection handling of stored() and drops the returned rows.
    void run(const QString& statement) { stored(QStringLiteral("pictures"), statement); }

    /// Stored users 1:a 2:b and institution 1:logo, from an earlier run.
    void storeEarlierRun() {
        // Leaving this function destroys the cache and thereby waits for both writes, so the file
        // is complete when the caller goes on.
        auto earlier = start();
        earlier.loaded();
        earlier.cache->addUsers(pictures({{1, "a"}, {2, "b"}}));
        earlier.cache->addInstitutions(pictures({{1, "logo"}}));
    }

    QTemporaryDir dir;
    // Two levels that do not exist yet, so every normal start also checks that the cache creates
    // its directory.
    QString folder = dir.filePath(QStringLiteral("not/yet"));
    // Declared before the queue that posts to it, so it is destroyed after the fixture's pointer
    // to that queue.
    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
    test::LogRecords errors;
};

TEST_F(PictureCache, firstStartCreatesTheTablesAndPublishesEmptyListsOnce) {
    auto running = start();
    running.loaded();
    // Gives a second, unwanted signal the chance to arrive before the lists are counted.
    test::drainEvents();
    EXPECT_EQ(emitted(*running.users), std::vector<std::string>{"[]"});
    EXPECT_EQ(emitted(*running.institutions), std::vector<std::string>{"[]"});
    EXPECT_EQ(stored("pictures"), "[]");
    EXPECT_EQ(stored("institutions"), "[]");
    EXPECT_TRUE(errors.texts().empty());
#ifdef Q_OS_UNIX
    // The mask covers the read, write and execute bits of the group and of others.
    EXPECT_EQ(QFile::permissions(folder + "/user_pictures.sqlite3") & 0x0077, 0)
        << "only the owner may read the file";
#endif
}

TEST_F(PictureCache, addsMergeByIdAndRepeatsChangeNothing) {
    auto running = start();
    running.loaded();
    auto& cache = *running.cache;
    cache.addUser(1, "a");
    cache.addUser(1, "a");                                    // identical bytes
    cache.addUsers(pictures({{2, "b"}, {1, "x"}, {2, "c"}})); // in place; later bytes win
    cache.addUsers(pictures({{2, "c"}}));                     // known already
    cache.addUsers(pictures({}));
    cache.addUsers(nullptr);
    cache.addUser(2, "");                           // empty bytes keep what is held
    cache.addUsers(pictures({{3, ""}}));            // but a new id is kept, empty
    cache.addInstitutions(pictures({{1, "logo"}})); // same id, other list
    // Eight calls for users lead to three signals after the one from the load: repeats, the empty
    // batch, the null batch and empty bytes for a known id stay silent.
    EXPECT_EQ(emitted(*running.users),
              (std::vector<std::string>{"[]", "[1:a]", "[1:x 2:c]", "[1:x 2:c 3:]"}));
    EXPECT_EQ(emitted(*running.institutions), (std::vector<std::string>{"[]", "[1:logo]"}));
    // Destroys the cache and so waits for its writes, which the next lines read from the file.
    running = {};
    EXPECT_EQ(stored("pictures"), "[1:x 2:c 3:]");
    EXPECT_EQ(stored("institutions"), "[1:logo]");

    auto again = start();
    again.loaded();
    // A single signal on the second start shows that the rows came back in one list, the empty
    // picture included.
    EXPECT_EQ(emitted(*again.users), std::vector<std::string>{"[1:x 2:c 3:]"});
    EXPECT_EQ(emitted(*again.institutions), std::vector<std::string>{"[1:logo]"});
    EXPECT_TRUE(errors.texts().empty());
}

TEST_F(PictureCache, emptyBatchMakesAnEmptyListFromNone) {
    storeEarlierRun();
    auto running = start();
    running.loaded();
    running.cache->clear();
    // There is nothing to merge, but the null list left by clear becomes an empty one, and that
    // counts as a change.
    running.cache->addUsers(pictures({}));
    EXPECT_EQ(emitted(*running.users), (std::vector<std::string>{"[1:a 2:b]", "null", "[]"}));
    running = {};
    EXPECT_EQ(stored("pictures"), "[]");
}

TEST_F(PictureCache, clearForgetsBothKindsOnce) {
    storeEarlierRun();
    auto running = start();
    running.loaded();
    running.cache->clear();
    running.cache->clear(); // both null already: nothing
    EXPECT_EQ(emitted(*running.users), (std::vector<std::string>{"[1:a 2:b]", "null"}));
    EXPECT_EQ(emitted(*running.institutions), (std::vector<std::string>{"[1:logo]", "null"}));
    running = {};
    EXPECT_EQ(stored("pictures"), "[]");
    EXPECT_EQ(stored("institutions"), "[]");
}

TEST_F(PictureCache, callsBeforeTheLoadAreReplayedOntoTheStoredLists) {
    storeEarlierRun();
    {
        auto running = start(); // nothing delivered yet: the load result waits in the queue
        running.cache->addUser(3, "c");
        running.cache->addUser(1, "A");
        // Early calls are published at once, on top of no list, because the stored rows are not
        // known yet.
        EXPECT_EQ(emitted(*running.users), (std::vector<std::string>{"[3:c]", "[3:c 1:A]"}));
        running.loaded();
        // Id 1 is replaced in its stored place and id 3 is appended, so the order differs from the
        // early lists above.
        EXPECT_EQ(shown(running.users->last().at(0).value<UserPicturesPtr>()), "[1:A 2:b 3:c]");
        EXPECT_EQ(emitted(*running.institutions), std::vector<std::string>{"[1:logo]"});
    }
    EXPECT_EQ(stored("pictures"), "[1:A 2:b 3:c]");
    EXPECT_EQ(stored("institutions"), "[1:logo]");

    {
        // Gone before the stored lists arrive: the calls still reach the database.
        auto running = start();
        // The users' list is null already, so this signals nothing, yet the call is recorded and
        // empties the stored users in the replay.
        running.cache->clear();
        running.cache->addInstitutions(pictures({{7, "new"}}));
        EXPECT_EQ(emitted(*running.institutions), std::vector<std::string>{"[7:new]"});
    }
    EXPECT_EQ(stored("pictures"), "[]");
    EXPECT_EQ(stored("institutions"), "[7:new]");
    EXPECT_TRUE(errors.texts().empty());
}

TEST_F(PictureCache, aFailingWriteRollsItsTableBack) {
    storeEarlierRun();
    // The trigger refuses only id 13, so the write fails after the old rows were deleted and the
    // rows before 13 were inserted.
    run("CREATE TRIGGER refuse BEFORE INSERT ON pictures WHEN NEW.id = 13 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    {
        auto running = start();
        running.loaded();
        running.cache->addUsers(pictures({{5, "e"}, {13, "m"}}));
        // Memory keeps the new list even though its write is about to fail.
        EXPECT_EQ(shown(running.users->last().at(0).value<UserPicturesPtr>()),
                  "[1:a 2:b 5:e 13:m]");
    }
    // Neither the delete nor the insert of id 5 survives: the rows are those from before the
    // write.
    EXPECT_EQ(stored("pictures"), "[1:a 2:b]");
    const auto texts = errors.texts();
    ASSERT_EQ(texts.size(), 1u);
    // A find from the end limited to position 0 works as a test for the beginning of the text.
    EXPECT_EQ(texts[0].rfind("Failed to write table 'pictures': ", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("refused"), std::string::npos) << texts[0];
}

TEST_F(PictureCache, aRowThatIsNoBlobEmptiesItsListOnly) {
    storeEarlierRun();
    // SQLite keeps the text as text, so the value comes back as a QString and the typed read
    // rejects it.
    run("UPDATE pictures SET pictureData = 'text' WHERE id = 2");
    auto running = start();
    running.loaded();
    // One unreadable row costs the whole users' list, not just id 2, while the other table is read
    // separately and keeps its logo.
    EXPECT_EQ(emitted(*running.users), std::vector<std::string>{"[]"});
    EXPECT_EQ(emitted(*running.institutions), std::vector<std::string>{"[1:logo]"});
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"Failed to read table 'pictures': "
                                                       "Value is not a QByteArray, but a QString"});
}

TEST_F(PictureCache, anUnusableDirectoryStartsEmptyAndLogs) {
    // Points the fixture's folder at a plain file, so that neither the directory nor the database
    // in it can be created.
    QFile file(folder = dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    {
        auto running = start();
        running.loaded();
        EXPECT_EQ(emitted(*running.users), std::vector<std::string>{"[]"});
        running.cache->addUser(1, "a");
        EXPECT_EQ(shown(running.users->last().at(0).value<UserPicturesPtr>()), "[1:a]");
    }
    const auto texts = errors.texts();
    // One record from the start, one for each of the two reads and one for the single write.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].rfind("Failed to initialize: Failed to open SQL database at: ", 0), 0u);
    EXPECT_EQ(texts[1], "Failed to read table 'pictures': Database is not open");
    EXPECT_EQ(texts[2], "Failed to read table 'institutions': Database is not open");
    EXPECT_EQ(texts[3], "Failed to write table 'pictures': Database is not open");
}

// A file SQLite cannot read is reported by name and never written: the stored pictures are
// not replaced by empty tables.
TEST_F(PictureCache, damagedFilesAreKeptAndReported) {
    const QString path = folder + "/user_pictures.sqlite3";
    {
        auto earlier = start();
        earlier.loaded();
        // The 20000 bytes make the file far larger than its short rows alone would.
        earlier.cache->addUsers(pictures({{1, QByteArray(20000, 'a')}, {2, "b"}}));
        earlier.cache->addInstitutions(pictures({{1, "logo"}}));
    }
    for (const test::DamagedFile& damaged : test::damagedDatabases(test::fileBytes(path))) {
        SCOPED_TRACE(damaged.name);
        ASSERT_TRUE(test::writeFileBytes(path, damaged.bytes));
        // A fresh collector for each damaged file, so that the first text belongs to this round.
        const test::LogRecords records;
        {
            auto running = start();
            running.loaded();
            EXPECT_EQ(emitted(*running.users), std::vector<std::string>{"[]"});
            // The add and the clear both queue work that would change a usable database. The byte
            // comparison below shows that neither reached the file.
            running.cache->addUser(3, "c");
            running.cache->clear();
        }
        EXPECT_EQ(test::fileBytes(path), damaged.bytes);
        const auto texts = records.texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].rfind("Failed to initialize: Failed to open SQL database at: " +
                                     path.toStdString() + ": ",
                                 0),
                  0u)
            << texts[0];
    }
}

TEST_F(PictureCache, aResultAfterTheCacheIsGoneIsDropped) {
    auto running = start();
    // The destructor waits for the worker, so the read has finished and its result has been posted
    // by the time this returns. Draining the events then has to drop it.
    running.cache.reset(); // the load result is still queued for the cache's thread
    test::drainEvents();
    EXPECT_TRUE(running.users->isEmpty());
}

} // namespace
} // namespace qov
