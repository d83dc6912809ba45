/*
 * Tests the SQLite store that remembers reviewers and DICOM servers per institution, using real
 * files in a temporary directory. The tests mostly write through a store in an inner scope, let it
 * be destroyed, and then read the file with plain SQL or through a second store, so the checks see
 * what reached the disk. Where log texts matter, the recorder is created before the store, so that
 * messages from opening the file are caught too.
 */
#include "gui/dicom/InstitutionLocal.h"
#include "core/testsupport/DamagedFiles.h"
#include "core/testsupport/LogRecords.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qov {
namespace {

using exam::ReviewerRef;
using exam::ShareChoices;

class InstitutionStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Neither "a" nor "b" exists yet, so the store has to create the whole path before it can
        // open its file.
        folder = QDir(dir.filePath(QStringLiteral("a/b")));
    }

    /// Runs statements on a connection of its own, after the store is gone.
    QVariantList column(const QString& statement) {
        QVariantList values;
        {
            // The connection and the query live in this inner block because Qt requires both to be
            // gone before removeDatabase; the name "inspect" can then be used again by the next
            // call.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "inspect");
            db.setDatabaseName(folder.filePath(QStringLiteral("institution.sqlite3")));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
            // Only the first column of each row is kept. An UPDATE or INSERT yields no rows, so
            // the result is then an empty list.
            while (query.next()) {
                values << query.value(0);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
        return values;
    }

    QTemporaryDir dir;
    QDir folder;
};

TEST_F(InstitutionStore, freshDirectoryGetsBothTables) {
    {
        InstitutionLocal store(folder);
        EXPECT_TRUE(store.recentReviewers().empty());
        EXPECT_TRUE(store.recentDicomServers().empty());
    }
    // SQLite keeps the text of each CREATE statement, so this pins the exact schema, column order
    // and constraints included.
    EXPECT_EQ(
        column(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY name")),
        (QVariantList{"CREATE TABLE \"dicom_servers\" (\"id\" TEXT NOT NULL UNIQUE, "
                      "\"servers\" TEXT)",
                      "CREATE TABLE \"reviewers\" (\"id\" TEXT NOT NULL UNIQUE, \"users\" "
                      "TEXT, \"groups\" TEXT, \"emails\" TEXT, \"private_message\" TEXT)"}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath("institution.sqlite3")).constData(), &info),
              0);
    // The mask drops the file type bits; what is left must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A file SQLite cannot read is reported by name and never written: the stored choices are
// not replaced by empty tables.
TEST_F(InstitutionStore, damagedFilesAreKeptAndReported) {
    const QString path = folder.filePath(QStringLiteral("institution.sqlite3"));
    {
        InstitutionLocal store(folder);
        // Valid rows go in first, so that the damaged copies below come from a file that really
        // has choices to lose.
        store.updateReviewers(7, ShareChoices{{{12}}, {}, {}, boost::none});
        store.upateDicomServers(9, dicom::ServerHistory{{{"PACS", "10.0.0.2"}}});
    }
    // The good bytes are read once, before the first pass, so overwriting the file in the loop
    // does not affect the later variants.
    for (const test::DamagedFile& damaged : test::damagedDatabases(test::fileBytes(path))) {
        SCOPED_TRACE(damaged.name);
        ASSERT_TRUE(test::writeFileBytes(path, damaged.bytes));
        test::LogRecords records;
        {
            InstitutionLocal store(folder);
            // Updates and clears on a store that failed to open must neither throw nor reach the
            // file.
            store.updateReviewers(8, ShareChoices{{{13}}, {}, {}, boost::none});
            store.clearDicomServers(9);
            EXPECT_TRUE(store.recentReviewers().empty());
            EXPECT_TRUE(store.recentDicomServers().empty());
        }
        // Compared after the store is destroyed, so a write made on closing would show up as well.
        EXPECT_EQ(test::fileBytes(path), damaged.bytes);
        const auto texts = records.texts();
        ASSERT_FALSE(texts.empty());
        const std::string opening = "Failed to open the institution store at " +
                                    path.toStdString() + ": Failed to open SQL database at: ";
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test; the rest of the message may differ with the kind of damage.
        EXPECT_EQ(texts[0].rfind(opening, 0), 0u) << texts[0];
    }
}

TEST_F(InstitutionStore, choicesSurviveARestart) {
    const ShareChoices seven{{{12}, {40}}, {{3}}, {"x@y.z"}, QStringLiteral("hello")};
    const ShareChoices three{};
    const dicom::ServerHistory history{{{"PACS", "10.0.0.2"}}};
    {
        InstitutionLocal store(folder);
        // Overwritten by the next call: a second update for the same institution must replace the
        // row, not add to its lists.
        store.updateReviewers(7, ShareChoices{{{1}}, {}, {}, boost::none});
        store.updateReviewers(7, seven);
        store.updateReviewers(3, three);
        store.upateDicomServers(9, history);
        store.upateDicomServers(10, history);
        store.clearDicomServers(10);
    }
    // The id column is TEXT, so SQLite converts the 7 to '7' before comparing. The JSON comes back
    // as a byte array.
    EXPECT_EQ(column(QStringLiteral("SELECT users FROM reviewers WHERE id = 7")),
              QVariantList{QByteArray(R"([{"id":12},{"id":40}])")});
    // Empty choices are NULLs; the id column keeps its decimal text.
    const QVariantList empty = column(QStringLiteral(
        "SELECT id, users IS NULL AND groups IS NULL AND emails IS NULL AND private_message IS "
        "NULL FROM reviewers WHERE id = 3"));
    // The helper returns only the first column, so this checks the id text alone; the query below
    // checks the NULLs.
    EXPECT_EQ(empty, QVariantList{QStringLiteral("3")});
    EXPECT_EQ(column(QStringLiteral("SELECT users IS NULL AND groups IS NULL AND emails IS NULL "
                                    "AND private_message IS NULL FROM reviewers WHERE id = 3")),
              QVariantList{1});
    // One row remains, as the servers of institution 10 were cleared again.
    EXPECT_EQ(column(QStringLiteral("SELECT servers FROM dicom_servers")),
              QVariantList{
                  QByteArray(R"([{"application entity title":"PACS","ip address":"10.0.0.2"}])")});

    InstitutionLocal store(folder);
    const auto reviewers = store.recentReviewers();
    ASSERT_EQ(reviewers.size(), 2u);
    EXPECT_EQ(reviewers.begin()->first, 3);
    // Four NULL columns must read back as choices equal to a default ShareChoices.
    EXPECT_EQ(reviewers.begin()->second, three);
    EXPECT_EQ(reviewers.at(7), seven);
    const auto servers = store.recentDicomServers();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers.at(9), history);
}

// Each case spoils the reviewers JSON of institution 2 in a different way: an unknown key, an
// object in place of the array, an id one above the int32 maximum of 2147483647, and a string in
// place of an object.
TEST_F(InstitutionStore, aDamagedRowIsLeftOutAndLogged) {
    const std::string prefix = "Failed to load recent reviewers of institution 2: ";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {R"([{"id":1,"name":"x"}])", prefix + "Unexpected node 'name'"},
        {R"({"id":1})", prefix + "Expected array (using '[]')"},
        {R"([{"id":2147483648}])", prefix + "Node 'id': Failed to convert 2.14748e+09 to int32: "
                                            "bad numeric conversion: positive overflow"},
        {R"(["x"])", prefix + "Value has incorrect type: expected QJsonObject (using "
                              "{}) (5) got QString (3)"},
    };
    const ShareChoices first{{{5}}, {}, {}, boost::none};
    const ShareChoices third{{{7}}, {}, {}, boost::none};
    for (const auto& [users, error] : cases) {
        {
            // Writing all three rows again replaces the damaged row left by the previous case.
            InstitutionLocal store(folder);
            store.updateReviewers(1, first);
            store.updateReviewers(2, ShareChoices{{{6}}, {}, {}, boost::none});
            store.updateReviewers(3, third);
        }
        // The cast stores the text as a BLOB, because a plain literal would be stored as TEXT. The
        // JSON samples hold no single quotes, so they can be placed inside the SQL literal as they
        // are.
        column(QStringLiteral("UPDATE reviewers SET users = CAST('%1' AS BLOB) WHERE id = 2")
                   .arg(QString::fromUtf8(users)));
        test::LogRecords records;
        InstitutionLocal store(folder);
        const auto reviewers = store.recentReviewers();
        // Rows on both sides of the damaged one must still load, so one bad row does not end the
        // reading.
        EXPECT_EQ(reviewers, (std::map<int, ShareChoices>{{1, first}, {3, third}})) << users;
        EXPECT_EQ(records.texts(), std::vector<std::string>{error});
    }
}

TEST_F(InstitutionStore, failedClearsAreLoggedAndOddIdsSkipped) {
    {
        test::LogRecords records;
        InstitutionLocal store(folder);
        store.updateReviewers(4, ShareChoices{{{5}}, {}, {}, boost::none});
        store.clearReviewers(4);
        // The first clear removes the row silently; this one finds nothing to delete, and that
        // accounts for the single record expected below.
        store.clearReviewers(4);
        EXPECT_TRUE(store.recentReviewers().empty());
        const auto texts = records.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Failed to remove reviewers for institution 4: SQL DELETE Query "
                            "affected 0 rows: DELETE FROM \"reviewers\" WHERE \"id\" = ?");
    }
    // An id that is not a number cannot be a map key; such a row is skipped without a log record,
    // unlike a row with damaged JSON.
    column(QStringLiteral("INSERT INTO reviewers (id) VALUES ('abc')"));
    test::LogRecords records;
    InstitutionLocal store(folder);
    EXPECT_TRUE(store.recentReviewers().empty());
    EXPECT_TRUE(records.texts().empty());
}

} // namespace
} // namespace qov
