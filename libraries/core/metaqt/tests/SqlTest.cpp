/*
 * Checks selectIds and the prepare and exec helpers, which turn failed queries into errors that
 * quote the statement. The fixture builds three small tables in an in-memory database through
 * those same helpers. The tests then cover the order of results, the quoting and checking of table
 * names, and the text of the errors.
 */
#include "core/metaqt/Sql.h"
#include "core/testsupport/ErrorOf.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qov::sql {
namespace {

using qov::test::errorOf;

class SelectIds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Driver plugins load only with an application object.
        if (!QCoreApplication::instance()) {
            // Static because QCoreApplication goes on using argc and argv after this function
            // returns.
            static int argc = 1;
            static char name[] = "test_metaqt";
            static char* argv[] = {name, nullptr};
            // Lives until the process ends, as an application object does.
            static auto* application = new QCoreApplication(argc, argv); // NOLINT
            (void)application;
        }
    }

    void SetUp() override {
        database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        // The database lives only as long as its connection, so each test starts from fresh
        // tables.
        database.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(database.open());
        run("CREATE TABLE servers (id INTEGER, name TEXT)");
        run("CREATE TABLE empty (id INTEGER)");
        // ORDER is an SQL keyword, so this table can be reached only through a quoted name.
        run("CREATE TABLE \"order\" (id TEXT)");
        // The ids are inserted out of order, so a sorted result would differ from the expected 3,
        // 1, 2.
        run("INSERT INTO servers VALUES (3, 'c'), (1, 'a'), (2, 'b')");
        run("INSERT INTO \"order\" VALUES ('x')");
    }

    void TearDown() override {
        database.close();
        // The handle has to let go of the connection before removeDatabase is called.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }

    void run(const char* statement) {
        QSqlQuery query(database);
        const QString text = QString::fromLatin1(statement);
        // Both helpers take the text for their error messages, so a mistake in the setup shows the
        // statement that failed.
        prepare(query, text);
        exec(query, text);
    }

    const QString connection = QStringLiteral("selectIds");
    QSqlDatabase database;
};

TEST_F(SelectIds, rowsInTheOrderReturned) {
    const QVariantList ids = selectIds(database, QStringLiteral("servers"));
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0].toInt(), 3);
    EXPECT_EQ(ids[1].toInt(), 1);
    EXPECT_EQ(ids[2].toInt(), 2);
    EXPECT_TRUE(selectIds(database, QStringLiteral("empty")).isEmpty());
    // Quoted, so a keyword names a table like any other identifier.
    EXPECT_EQ(selectIds(database, QStringLiteral("order")).value(0).toString(), "x");
}

TEST_F(SelectIds, failuresNameTheStatement) {
    EXPECT_EQ(errorOf([&] {
                  selectIds(database, QStringLiteral("missing"));
              }).rfind("SQL Query prepare failed: SELECT id FROM \"missing\"\n with error: ", 0),
              0u);
    // A table name cannot be bound as a parameter, so it is checked before it enters the
    // statement. The last name differs from a valid one only by a newline at its end.
    for (const char* name :
         {"servers; DROP TABLE servers", "\"servers\"", "", "1abc", "a.b", "servers\n"}) {
        EXPECT_EQ(errorOf([&] { selectIds(database, QString::fromLatin1(name)); }),
                  std::string("Invalid table name: '") + name + "'");
    }
    // All three rows are still there, so the DROP in the first name did not run.
    EXPECT_EQ(selectIds(database, QStringLiteral("servers")).size(), 3);

    QSqlQuery query(database);
    const QString bad = QStringLiteral("INSERT INTO servers VALUES (1)");
    // Two placeholders are prepared but nothing is bound, so execution fails. The message quotes
    // the text handed to exec, not the one that was prepared.
    prepare(query, QStringLiteral("INSERT INTO servers VALUES (?, ?)"));
    EXPECT_EQ(errorOf([&] {
                  exec(query, bad);
              }).rfind("SQL Query exec failed: INSERT INTO servers VALUES (1)\n with error: ", 0),
              0u);
}

} // namespace
} // namespace qov::sql
