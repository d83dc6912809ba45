/*
 * Checks how LocalSettings keeps its DICOM servers in an SQLite file across restarts, refused
 * titles, unreadable rows and damaged files. The fixture holds the folder, the path and the queue;
 * a test opens settings, waits in started for the stored list, changes servers and lets the
 * settings go out of scope. After that it looks into the file with column, or opens it again as a
 * restart would. Server IDs are negative and count down from -1, and many of the expectations rest
 * on that.
 */
#include "gui/dicommodels/LocalSettings.h"
#include "core/testsupport/DamagedFiles.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"
#include "gui/dicommodels/tests/AeTitleCases.h"
#include "gui/dicommodels/tests/DicomSources.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>

namespace qov::model {
namespace {

class LocalServers : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running without a folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("local.sqlite3"));
    }

    // The confirm function answers the question before a removal. Tests that pass none call
    // removeServer with false, which asks nothing.
    std::unique_ptr<LocalSettings> open(const QString& file,
                                        std::function<bool(QString, QString)> confirm = {}) {
        auto settings = std::make_unique<LocalSettings>(std::move(confirm), queue, file);
        return settings;
    }

    /// Waits for the start-up list.
    static cloud::DicomServersPtr started(LocalSettings& settings) {
        EXPECT_TRUE(test::processUntil([&] { return settings.dicomServers().get() != nullptr; }));
        return settings.dicomServers().get();
    }

    // Returns the first value of each result row. It also runs UPDATE statements, which have no
    // rows and give an empty list. The inner block ends the query and the connection before
    // removeDatabase, as Qt requires.
    QVariantList column(const QString& statement) {
        QVariantList values;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "inspect");
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
            while (query.next()) {
                values << query.value(0);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
        return values;
    }

    static std::vector<std::int32_t> ids(const cloud::DicomServersPtr& list) {
        std::vector<std::int32_t> result;
        for (const auto& s : *list) {
            result.push_back(s.id);
        }
        return result;
    }

    QTemporaryDir dir;
    QString path;
    // Must stay above queue, whose initializer takes its address. Members go in reverse order, so
    // the queue is released before its target.
    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
};

TEST_F(LocalServers, freshOrMissingFilesStartEmpty) {
    // The first path names a file that does not exist yet and the second names none. Both must
    // publish one empty list and log nothing.
    for (const QString& file : {path, QString()}) {
        test::LogRecords errors;
        auto settings = open(file);
        QSignalSpy published(settings.get(), &LocalSettings::newDicomServers);
        EXPECT_TRUE(started(*settings)->empty());
        EXPECT_EQ(published.count(), 1);
        EXPECT_TRUE(errors.texts().empty());
    }
    // SQLite keeps the text of the CREATE statement, so this comparison fails on any change to a
    // column's name, order, type or quoting.
    EXPECT_EQ(column("SELECT sql FROM sqlite_master WHERE name = 'servers'"),
              QVariantList{QStringLiteral(
                  "CREATE TABLE \"servers\" (\"id\" INTEGER NOT NULL UNIQUE, \"institution\" "
                  "INTEGER NOT NULL, \"ip_address\" TEXT NOT NULL, \"port\" TEXT NOT NULL, "
                  "\"application_entity\" TEXT NOT NULL, \"image_width\" INTEGER, "
                  "\"image_height\" INTEGER, \"transfer_syntax\" TEXT, \"server_type\" TEXT NOT "
                  "NULL, \"application_entity_scu\" TEXT)")});
}

TEST_F(LocalServers, addsAndRemovesSurviveARestart) {
    // The confirm function holds both by reference, so the test can change the answer between two
    // removals and count the questions.
    int asked = 0;
    bool answer = false;
    cloud::DicomServersPtr before;
    {
        auto settings = open(path, [&](QString question, QString detail) {
            ++asked;
            EXPECT_EQ(question, "Are you sure you want to remove a DICOM server?");
            EXPECT_TRUE(detail.isEmpty());
            return answer;
        });
        started(*settings);
        settings->addDicomStorageServer(7, "10.0.0.1", "104", "PACS", 640, 480, "ME");
        const auto first = settings->dicomServers().get();
        ASSERT_EQ(first->size(), 1u);
        // The first server gets ID -1, and the storage call fills in the type "storage" itself.
        EXPECT_EQ((*first)[0], (cloud::DicomServer{-1, 7, "10.0.0.1", "104", "PACS", 640, 480,
                                                   "storage", QStringLiteral("ME")}));
        settings->addDicomWorklistServer(7, "10.0.0.2", "105", "WL", "");
        settings->addDicomStorageServer(8, "10.0.0.3", "106", "P2", 1, 2, "");
        EXPECT_EQ(ids(settings->dicomServers().get()), (std::vector<std::int32_t>{-1, -2, -3}));

        QSignalSpy published(settings.get(), &LocalSettings::newDicomServers);
        settings->removeServer(-2, true); // the user says no
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(published.count(), 0);
        settings->removeServer(42, true); // not listed: no question
        EXPECT_EQ(asked, 1);
        answer = true;
        settings->removeServer(-2, true);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(published.count(), 1);
        // The free ID -2 is not used again: the lowest ID in the list is -3, so the new server
        // gets -4.
        settings->addDicomWorklistServer(9, "10.0.0.4", "107", "WL2", "US1");
        EXPECT_EQ(ids(settings->dicomServers().get()), (std::vector<std::int32_t>{-1, -3, -4}));
        before = settings->dicomServers().get();
    }
    // A worklist server is added without an image size, and its column then holds 0, not NULL.
    EXPECT_EQ(column("SELECT image_width FROM servers WHERE id = -4"), QVariantList{0});
    {
        auto settings = open(path);
        const auto after = started(*settings);
        // The store reads rows in the order SQLite returns their keys (ascending here).
        auto byId = [](cloud::DicomServersPtr list) {
            std::vector<cloud::DicomServer> sorted = *list;
            std::sort(sorted.begin(), sorted.end(),
                      [](const auto& x, const auto& y) { return x.id < y.id; });
            return sorted;
        };
        // The list in memory runs -1, -3, -4 while the stored one comes back ascending, so both
        // are sorted before they are compared.
        EXPECT_EQ(byId(after), byId(before));
        for (const int id : {-1, -3, -4}) {
            settings->removeServer(id, false);
        }
        // With all servers removed there is no lower ID to count from, and the numbering starts at
        // -1 again.
        settings->addDicomStorageServer(1, "h", "1", "A", 1, 1, "");
        EXPECT_EQ(ids(settings->dicomServers().get()), (std::vector<std::int32_t>{-1}));
    }
}

// What is saved must be what an association takes; the network tests judge the same table.
TEST_F(LocalServers, titlesThatNoAssociationTakesAreRefusedWithAnError) {
    auto settings = open(path);
    started(*settings);
    std::vector<std::pair<NotificationType, QString>> notified;
    QObject::connect(
        settings.get(), &LocalSettings::notify,
        [&](NotificationType type, const QString& text) { notified.emplace_back(type, text); });
    test::LogRecords errors;
    // Each title is tried in both roles, since asOwn and asServer can differ for the same text.
    for (const auto& c : test::aeTitleCases()) {
        for (const bool own : {false, true}) {
            SCOPED_TRACE((own ? "own title '" : "server title '") + c.title.toStdString() + "'");
            // Read anew for each title, because accepted servers stay in the list: with 2 listed,
            // an accepted title must give 3 and a refused one 2.
            const std::size_t before = settings->dicomServers().get()->size();
            const std::size_t logged = errors.texts().size();
            notified.clear();
            if (own) {
                settings->addDicomWorklistServer(7, "10.0.0.2", "105", "WL", c.title);
            } else {
                settings->addDicomStorageServer(7, "10.0.0.1", "104", c.title, 1, 1, "");
            }
            const bool accepted = own ? c.asOwn : c.asServer;
            // No event loop runs before this check, so the title must be judged within the add
            // call itself.
            EXPECT_EQ(settings->dicomServers().get()->size(), before + (accepted ? 1 : 0));
            if (accepted) {
                EXPECT_TRUE(notified.empty());
                continue;
            }
            EXPECT_EQ(notified.size(), 1u);
            // EXPECT_EQ lets the test go on after a failure, so the access to the first element
            // needs its own check.
            if (!notified.empty()) {
                EXPECT_EQ(notified[0].first, NotificationType::error);
                EXPECT_EQ(notified[0].second,
                          "The AE title \"" + c.title +
                              "\" is not valid: it takes 1 to 16 characters of plain ASCII, "
                              "without a backslash. The DICOM server was not saved.");
            }
            EXPECT_EQ(errors.texts().size(), logged + 1);
            if (errors.texts().size() > logged) {
                EXPECT_EQ(errors.texts().back(),
                          "Refused to save DICOM server: invalid AE title '" +
                              c.title.toStdString() + "'");
            }
        }
    }
}

TEST_F(LocalServers, unreadableRowsAreLeftOutAndLogged) {
    {
        auto settings = open(path);
        started(*settings);
        settings->addDicomStorageServer(7, "10.0.0.1", "104", "PACS", 1, 1, "");
        settings->addDicomStorageServer(7, "10.0.0.2", "104", "PACS", 1, 1, "");
    }
    // A TEXT column in SQLite keeps a blob as a blob, so this address comes back as a QByteArray
    // and the row is rejected.
    column("UPDATE servers SET ip_address = CAST('10.0.0.1' AS BLOB) WHERE id = -1");
    // An INTEGER column keeps text that is not a number. This row still loads, with 'abc' read as
    // institution 0.
    column("UPDATE servers SET institution = 'abc' WHERE id = -2");
    test::LogRecords errors;
    auto settings = open(path);
    const auto list = started(*settings);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].id, -2);
    EXPECT_EQ((*list)[0].institution, 0);
    // Exactly one record is expected: row -1 is reported, and row -2 with its converted
    // institution is not.
    EXPECT_EQ(errors.texts(), std::vector<std::string>{
                                  "Failed to load item with ID -1 from table 'servers': Value is "
                                  "not a QString, but a QByteArray"});
}

// A row that cannot be read is left in the file: an add takes an id below it rather than
// writing over it.
TEST_F(LocalServers, anAddNeverTakesTheIdOfAnUnreadableRow) {
    {
        auto settings = open(path);
        started(*settings);
        settings->addDicomStorageServer(7, "10.0.0.1", "104", "PACS", 1, 1, "");
        settings->addDicomStorageServer(7, "10.0.0.2", "104", "PACS", 1, 1, "");
    }
    column("UPDATE servers SET ip_address = CAST('10.0.0.2' AS BLOB) WHERE id = -2");
    {
        auto settings = open(path);
        EXPECT_EQ(ids(started(*settings)), std::vector<std::int32_t>{-1});
        settings->addDicomWorklistServer(7, "10.0.0.3", "105", "WL", "");
        // One below the only listed ID would be -2, but the file still holds that row, so the new
        // server gets -3.
        EXPECT_EQ(ids(settings->dicomServers().get()), (std::vector<std::int32_t>{-1, -3}));
    }
    EXPECT_EQ(column("SELECT id FROM servers ORDER BY id DESC"), (QVariantList{-1, -2, -3}));
    // The type is still blob, which shows that the add did not rewrite the unreadable value.
    EXPECT_EQ(column("SELECT typeof(ip_address) FROM servers WHERE id = -2"), QVariantList{"blob"});
}

// A file SQLite cannot read is reported by name and never written: the servers in it are
// not replaced by an empty table.
TEST_F(LocalServers, damagedFilesAreKeptAndReported) {
    {
        auto settings = open(path);
        started(*settings);
        settings->addDicomStorageServer(7, "10.0.0.1", "104", "PACS", 1, 1, "");
        settings->addDicomWorklistServer(7, "10.0.0.2", "105", "WL", "");
    }
    // The intact file is read once, before the loop starts, so each damaged form derives from it
    // although the loop overwrites the path.
    for (const test::DamagedFile& damaged : test::damagedDatabases(test::fileBytes(path))) {
        SCOPED_TRACE(damaged.name);
        ASSERT_TRUE(test::writeFileBytes(path, damaged.bytes));
        test::LogRecords errors;
        {
            auto settings = open(path);
            EXPECT_TRUE(started(*settings)->empty());
            // An add and a removal both try to change the file; the byte comparison after the
            // settings are gone shows that neither reached it.
            settings->addDicomStorageServer(8, "10.0.0.3", "106", "P2", 1, 1, "");
            settings->removeServer(-1, false);
        }
        EXPECT_EQ(test::fileBytes(path), damaged.bytes);
        const auto texts = errors.texts();
        ASSERT_FALSE(texts.empty());
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test. The reason after the path is left open.
        EXPECT_EQ(texts[0].rfind("Failed to initialize database: Failed to open SQL database at: " +
                                     path.toStdString() + ": ",
                                 0),
                  0u)
            << texts[0];
    }
}

// Adds made before the stored list arrived wait for it and take ids below the stored ones.
TEST_F(LocalServers, earlyAddsKeepStoredServers) {
    {
        auto settings = open(path);
        started(*settings);
        settings->addDicomStorageServer(7, "stored", "104", "PACS", 1, 1, "");
    }
    {
        auto settings = open(path);
        // Called without waiting for started, so the stored list is not there yet when the add is
        // made.
        settings->addDicomWorklistServer(7, "early", "105", "WL", "");
        const auto list = started(*settings);
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ((*list)[0].ip_address, "stored");
        // The stored server holds -1, so the early one gets -2. Taking -1 before the list was read
        // would have collided with it.
        EXPECT_EQ((*list)[1].id, -2);
    }
    // Ascending order puts -2 before -1, which is why the early server comes first here.
    EXPECT_EQ(column("SELECT ip_address FROM servers ORDER BY id"),
              (QVariantList{QStringLiteral("early"), QStringLiteral("stored")}));
}

} // namespace
} // namespace qov::model
