/*
 * Checks what LocalSettings does when a new server cannot be written to its SQLite file. Each case
 * prepares a path where the write must fail, and the same steps then run for both: wait for the
 * start-up list, add a server, wait for the notification, and compare the list, the last published
 * list and the log. Results arrive through the event loop, so processUntil has to run between a
 * request and its check.
 */
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"
#include "gui/dicommodels/LocalSettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

/// Runs one statement on the file through a connection of the test's own.
bool runSql(const QString& path, const QString& statement) {
    bool ok = false;
    {
        // The inner block destroys the connection and the query before removeDatabase, which Qt
        // requires of a connection that is no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "refuse");
        db.setDatabaseName(path);
        ok = db.open() && QSqlQuery(db).exec(statement);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("refuse"));
    return ok;
}

// A server that cannot be saved is not shown as saved: the user is told, and the list the
// models and the uploader use goes back to what it was.
TEST(LocalServerSaves, AServerThatCannotBeSavedIsReportedAndNotKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QObject target;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);

    struct Case {
        const char* name;
        std::function<QString()> prepare; ///< the database path
    };
    const std::vector<Case> cases = {
        {"a database that refuses writes",
         [&] {
             const QString path = dir.filePath("refusing.sqlite3");
             {
                 // This first run creates the file and its servers table, which the trigger needs.
                 // It ends before the trigger is added.
                 LocalSettings settings({}, queue, path);
                 EXPECT_TRUE(test::processUntil([&] { return settings.dicomServers().get(); }));
             }
             // The trigger stops inserts alone, so the next start still opens the file and reads
             // its list, and the failure comes at the save.
             EXPECT_TRUE(runSql(path, "CREATE TRIGGER refuse BEFORE INSERT ON servers BEGIN "
                                      "SELECT RAISE(ABORT, 'refused'); END"));
             return path;
         }},
        // Even root cannot open a file below a plain file.
        {"a database that cannot be opened",
         [&] {
             QFile blocker(dir.filePath("not-a-folder"));
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             return dir.filePath("not-a-folder/local.sqlite3");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.prepare();
        // Created after prepare, so that it collects the records of the settings under test and
        // not those of the preparation.
        const test::LogRecords errors;
        LocalSettings settings({}, queue, path);
        ASSERT_TRUE(test::processUntil([&] { return settings.dicomServers().get(); }));
        std::vector<std::pair<NotificationType, QString>> notified;
        QObject::connect(
            &settings, &LocalSettings::notify,
            [&](NotificationType type, const QString& text) { notified.emplace_back(type, text); });
        QSignalSpy published(&settings, &LocalSettings::newDicomServers);
        settings.addDicomStorageServer(7, "10.0.0.1", "104", "PACS", 640, 480, "ME");

        ASSERT_TRUE(test::processUntil([&] { return !notified.empty(); }));
        ASSERT_EQ(notified.size(), 1u);
        EXPECT_EQ(notified[0].first, NotificationType::error);
        EXPECT_TRUE(notified[0].second.contains("PACS")) << notified[0].second.toStdString();
        ASSERT_TRUE(settings.dicomServers().get());
        EXPECT_TRUE(settings.dicomServers().get()->empty());
        ASSERT_FALSE(published.isEmpty());
        // The last publication counts, not the number of them: the list may go out with the server
        // before the failure takes it back.
        EXPECT_TRUE(published.last()[0].value<cloud::DicomServersPtr>()->empty());
        EXPECT_FALSE(errors.texts().empty());
    }
}

} // namespace
} // namespace qov::model
