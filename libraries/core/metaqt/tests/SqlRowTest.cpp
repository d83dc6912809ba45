/*
 * Exercises the storage of records as SQLite rows in a real file. A qovFields overload describes
 * each record; createTable derives or migrates the columns from it, and the write and read
 * functions use the same description. Several record types describe one "servers" table in
 * different shapes, so that migrations can be tried against existing data. The fixture opens a new
 * database file for each test, and the last test forks a process to check what survives a kill.
 */
#include "core/metaqt/SqlRow.h"
#include "core/testsupport/ErrorOf.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <boost/optional/optional_io.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qov::sql {
namespace {

using test::errorOf;

// Stored inside a Choice as an element of a JSON array, for example {"id":12}.
struct Ref {
    std::int32_t id = 0;
};
// The pointer only selects the overload for a record type. It is unnamed here, so its value is not
// read.
inline auto qovFields(const Ref*) {
    return meta::fields(meta::field("id", &Ref::id).required());
}

// No "id" field: the table gets a TEXT key column.
struct Choice {
    QString title;
    std::int32_t count = 0;
    // Optional and vector members give nullable columns, while the plain members above give NOT
    // NULL ones.
    boost::optional<QString> note;
    std::vector<Ref> refs;
};
inline auto qovFields(const Choice*) {
    using namespace meta;
    return fields(field("title", &Choice::title), field("count", &Choice::count),
                  field("note", &Choice::note), field("refs", &Choice::refs));
}
// EXPECT_EQ below compares whole Choice objects, and these hold a vector of Ref, so both types
// need an equality.
QOV_RECORD_EQUALITY(Ref)
QOV_RECORD_EQUALITY(Choice)

// Its own "id" field, and a blank in a field name.
struct Server {
    std::int32_t id = 0;
    QString ip_address;
    std::int32_t port = 0;
    boost::optional<std::int32_t> image_width;
    boost::optional<QByteArray> key;
};
inline auto qovFields(const Server*) {
    using namespace meta;
    // The field is named with a blank, but its column is called ip_address. A migration matches
    // against the column name.
    return fields(field("id", &Server::id), field("ip address", &Server::ip_address),
                  field("port", &Server::port), field("image_width", &Server::image_width),
                  field("key", &Server::key));
}

// A later version of Server: one nullable column more.
struct ServerV2 {
    std::int32_t id = 0;
    QString ip_address;
    std::int32_t port = 0;
    boost::optional<std::int32_t> image_width;
    boost::optional<QByteArray> key;
    // An empty vector is stored as NULL. That makes the column nullable, so it can be added to a
    // table that already has rows.
    std::vector<QString> syntaxes;
};
inline auto qovFields(const ServerV2*) {
    using namespace meta;
    return fields(field("id", &ServerV2::id), field("ip address", &ServerV2::ip_address),
                  field("port", &ServerV2::port), field("image_width", &ServerV2::image_width),
                  field("key", &ServerV2::key), field("syntaxes", &ServerV2::syntaxes));
}

// Adds a NOT NULL column and a nullable one to Server. Existing rows have no value for the first,
// so the migration must be refused as a whole.
struct WithRequired {
    std::int32_t id = 0;
    QString ip_address;
    std::int32_t port = 0;
    boost::optional<std::int32_t> image_width;
    boost::optional<QByteArray> key;
    QString required;
    std::vector<QString> extra;
};
inline auto qovFields(const WithRequired*) {
    using namespace meta;
    return fields(field("id", &WithRequired::id), field("ip address", &WithRequired::ip_address),
                  field("port", &WithRequired::port),
                  field("image_width", &WithRequired::image_width),
                  field("key", &WithRequired::key), field("required", &WithRequired::required),
                  field("extra", &WithRequired::extra));
}

// Leaves out ip_address and port, which are NOT NULL, and the nullable key. New rows written from
// this type could not fill the first two.
struct Shrunk {
    std::int32_t id = 0;
    boost::optional<std::int32_t> image_width;
};
inline auto qovFields(const Shrunk*) {
    using namespace meta;
    return fields(field("id", &Shrunk::id), field("image_width", &Shrunk::image_width));
}

void ensureApplication() {
    // Driver plugins load only with an application object.
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps a reference to argc and the argv pointer, so these must live as
        // long as the application. It is not deleted and lasts until the process ends.
        static int argc = 1;
        static char name[] = "test_metaqt";
        static char* argv[] = {name, nullptr};
        static auto* application = new QCoreApplication(argc, argv); // NOLINT
        (void)application;
    }
}

class SqlRow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // ASSERT leaves SetUp here if there is no temporary directory, so no database is opened
        // under an unusable path.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("rows.sqlite3"));
        // openDatabase creates the file, as the directory is new for each test.
        database = openDatabase(connection, path);
    }
    void TearDown() override {
        database.close();
        // Qt expects no QSqlDatabase handle to refer to a connection when it is removed. The
        // member is therefore overwritten with an empty handle first.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }

    // SQLite keeps the text of each CREATE statement in sqlite_master, so the tests can compare it
    // literally. The result is a null string if there is no such table.
    QString schema(const char* table) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"));
        query.addBindValue(QString::fromLatin1(table));
        query.exec();
        return query.next() ? query.value(0).toString() : QString();
    }
    // Gives the first column of the first row. A failed statement and an empty result both give an
    // invalid QVariant, so callers cannot tell these two apart.
    QVariant rawValue(const QString& statement) {
        QSqlQuery query(database);
        query.exec(statement);
        return query.next() ? query.value(0) : QVariant();
    }
    int rowCount(const char* table) {
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // Declared first and so destroyed last: the directory and the file in it are removed after the
    // database handle is gone.
    QTemporaryDir dir;
    QString path;
    const QString connection = QStringLiteral("rows");
    QSqlDatabase database;
};

TEST_F(SqlRow, createsTablesWithTheExactStatement) {
    createTable<Choice>(database, QStringLiteral("choices"));
    EXPECT_EQ(schema("choices"), "CREATE TABLE \"choices\" (\"id\" TEXT NOT NULL UNIQUE, "
                                 "\"title\" TEXT NOT NULL, \"count\" INTEGER NOT NULL, "
                                 "\"note\" TEXT, \"refs\" TEXT)");
    createTable<Server>(database, QStringLiteral("servers"));
    EXPECT_EQ(schema("servers"), "CREATE TABLE \"servers\" (\"id\" INTEGER NOT NULL UNIQUE, "
                                 "\"ip_address\" TEXT NOT NULL, \"port\" INTEGER NOT NULL, "
                                 "\"image_width\" INTEGER, \"key\" BLOB)");
    // Two unique columns: a table constraint instead of column ones.
    createTable<Server>(database, QStringLiteral("pairs"),
                        [](std::size_t field) { return field == 1 || field == 2; });
    // The predicate is asked by field index: 1 is "ip address" and 2 is port. The id is unique
    // anyway, so it joins them in one constraint over three columns, and rows need to differ in
    // only one of them.
    EXPECT_EQ(schema("pairs"),
              "CREATE TABLE \"pairs\" (\"id\" INTEGER NOT NULL, \"ip_address\" TEXT NOT NULL, "
              "\"port\" INTEGER NOT NULL, \"image_width\" INTEGER, \"key\" BLOB, "
              "UNIQUE(\"id\", \"ip_address\", \"port\"))");

    // Columns can also be listed by hand, without a record type, and then no id is added. The two
    // flags give ip_address and port their NOT NULL and their place in UNIQUE. ColumnType::None
    // leaves the type out of the statement.
    createOrMigrateTable(database, QStringLiteral("peers"),
                         {{QStringLiteral("ip_address"), ColumnType::Text, true, true},
                          {QStringLiteral("port"), ColumnType::Text, true, true},
                          {QStringLiteral("note"), ColumnType::None, false, false}});
    EXPECT_EQ(schema("peers"), "CREATE TABLE \"peers\" (\"ip_address\" TEXT NOT NULL, \"port\" "
                               "TEXT NOT NULL, \"note\", UNIQUE(\"ip_address\", \"port\"))");

    struct stat info {};
    // encodeName turns the path into the bytes that the system call expects.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask keeps the permission bits. 0600 lets the owner read and write and gives nothing to
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SqlRow, migrationAddsNullableColumnsOnly) {
    createTable<Server>(database, QStringLiteral("servers"));
    // This row has to be there before the migrations, since they are judged by what they do to
    // existing data.
    writeRow(Server{-1, QStringLiteral("10.0.0.1"), 104, 640, QByteArray("k")}, database,
             QStringLiteral("servers"));

    // The table exists already, so the call compares its columns with ServerV2 and adds the one
    // that is missing.
    createTable<ServerV2>(database, QStringLiteral("servers"));
    EXPECT_TRUE(schema("servers").endsWith(", \"syntaxes\" TEXT)"))
        << schema("servers").toStdString();
    // The old row has NULL in the new column, which reads as an empty vector. Its other values are
    // unchanged.
    const auto v2 = readRow<ServerV2>(database, QStringLiteral("servers"), -1);
    EXPECT_EQ(v2.ip_address, "10.0.0.1");
    EXPECT_EQ(v2.image_width, 640);
    EXPECT_TRUE(v2.syntaxes.empty());
    // Both refused migrations below are compared with this text, which shows that neither of them
    // left a partial change.
    const QString before = schema("servers");

    // A required column cannot be added: nothing changes, not even the nullable "extra".
    EXPECT_EQ(errorOf([&] { createTable<WithRequired>(database, QStringLiteral("servers")); }),
              "Cannot add required column required to the table servers without invalidating "
              "old data");
    EXPECT_EQ(schema("servers"), before);

    // A dropped NOT NULL column fails; dropped nullable ones would stay.
    EXPECT_EQ(errorOf([&] { createTable<Shrunk>(database, QStringLiteral("servers")); }),
              "Required column ip_address was removed from the table servers");
    EXPECT_EQ(schema("servers"), before);

    // The old record type reads the table with its extra column ignored.
    EXPECT_EQ(readRow<Server>(database, QStringLiteral("servers"), -1).port, 104);
}

TEST_F(SqlRow, writesReplaceByKeyAndReadBack) {
    createTable<Choice>(database, QStringLiteral("choices"));
    // The note is absent and refs has two entries. The second record is the reverse, so replacing
    // one by the other shows whether old values linger in either column.
    const Choice first{QStringLiteral("a"), 1, boost::none, {{12}, {40}}};
    const Choice second{QStringLiteral("b"), 2, QStringLiteral("hi"), {}};
    insertOrReplace(first, database, QStringLiteral("choices"), 7);
    // The vector goes into one column as compact JSON.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT refs FROM choices")).toByteArray(),
              R"([{"id":12},{"id":40}])");
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT note FROM choices")).isNull());
    // The same key 7 replaces the row instead of adding one, so the count stays at 1.
    insertOrReplace(second, database, QStringLiteral("choices"), 7);
    EXPECT_EQ(rowCount("choices"), 1);
    // An empty vector is stored as NULL and not as the text [].
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT refs FROM choices")).isNull());
    EXPECT_EQ(readRow<Choice>(database, QStringLiteral("choices"), 7), second);
    insertOrReplace(first, database, QStringLiteral("choices"), 3);
    EXPECT_EQ(readRow<Choice>(database, QStringLiteral("choices"), 3), first);

    deleteRow(database, QStringLiteral("choices"), 7);
    // Only the row with key 3 is left. Deleting key 7 again matches nothing, and that counts as an
    // error.
    EXPECT_EQ(rowCount("choices"), 1);
    EXPECT_EQ(errorOf([&] { deleteRow(database, QStringLiteral("choices"), 7); }),
              "SQL DELETE Query affected 0 rows: DELETE FROM \"choices\" WHERE \"id\" = ?");
    EXPECT_EQ(errorOf([&] { readRow<Choice>(database, QStringLiteral("choices"), 7); }),
              "SQL Query returned 0 results: SELECT * FROM \"choices\" WHERE \"id\" = ?");
}

TEST_F(SqlRow, mistakesFailBeforeAnyStatement) {
    // No table exists, so any statement that ran would fail differently.
    EXPECT_EQ(errorOf([&] { insertOrReplace(Choice{}, database, QStringLiteral("none"), {}); }),
              "ID not provided for struct with no 'id' field");
    EXPECT_EQ(errorOf([&] { insertOrReplace(Server{}, database, QStringLiteral("none"), 3); }),
              "ID provided for struct with an existing 'id' field");
    EXPECT_EQ(errorOf([&] { createTable<Server>(database, QStringLiteral("a; DROP")); }),
              "Invalid table name: 'a; DROP'");
    EXPECT_EQ(errorOf([&] {
                  // The extra condition's column name becomes part of the statement text, so it is
                  // checked like a table name.
                  deleteRow(database, QStringLiteral("x"), 1, {{"a b", 1}});
              }),
              "Invalid column name: 'a b'");
    // The cast makes a value outside the enumerators, which must give an error and not an empty
    // type name.
    EXPECT_EQ(errorOf([] { columnTypeName(static_cast<ColumnType>(9)); }), "Unknown column type 9");
    // Type names are matched by case: "text" is refused while "INTEGER" is accepted. A null string
    // stands for a column without a type.
    EXPECT_EQ(errorOf([] { parseColumnType(QStringLiteral("text")); }), "Unknown column type text");
    EXPECT_EQ(parseColumnType(QString()), ColumnType::None);
    EXPECT_EQ(parseColumnType(QStringLiteral("INTEGER")), ColumnType::Integer);
    // sqlite_master has one row per table or index, so 0 means that none of the calls above
    // created anything.
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).toInt() == 0);
}

TEST_F(SqlRow, transactionGuard) {
    createTable<Server>(database, QStringLiteral("servers"));
    {
        // The guard leaves this scope without a commit, so its destructor must roll the insert
        // back.
        Transaction transaction(database);
        writeRow(Server{-1, QStringLiteral("a"), 1, {}, {}}, database, QStringLiteral("servers"));
    }
    EXPECT_EQ(rowCount("servers"), 0);
    // Starting again on the same connection also shows that the rollback ended the first
    // transaction.
    Transaction transaction(database);
    writeRow(Server{-2, QStringLiteral("b"), 2, {}, {}}, database, QStringLiteral("servers"));
    transaction.commit();
    // A second commit is an error, but the row written by the first one stays.
    EXPECT_EQ(errorOf([&] { transaction.commit(); }), "Transaction commited more than once");
    EXPECT_EQ(rowCount("servers"), 1);
    EXPECT_EQ(readRow<Server>(database, QStringLiteral("servers"), -2).ip_address, "b");
}

// A file that cannot be opened, or is no database, fails by name, stays as it was and
// leaves no connection registered.
TEST_F(SqlRow, openFailureNamesThePath) {
    // SQLite can create a missing file but not missing directories, so this open fails.
    const QString missing = dir.filePath(QStringLiteral("no/such/dir/x.sqlite3"));
    EXPECT_EQ(errorOf([&] {
                  openDatabase(QStringLiteral("rows-missing"), missing);
              }).rfind("Failed to open SQL database at: " + missing.toStdString() + ": ", 0),
              0u);
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("rows-missing")));

    const QString text = dir.filePath(QStringLiteral("text.sqlite3"));
    // 17 bytes repeated 100 times make 1700, more than the 100-byte header of an SQLite file.
    // SQLite therefore finds a complete header that is not its own.
    const QByteArray bytes = QByteArray("no database here\n").repeated(100);
    {
        // The inner scope closes the file, so all bytes are written out before SQLite opens it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(errorOf([&] { openDatabase(QStringLiteral("rows-text"), text); }),
              "Failed to open SQL database at: " + text.toStdString() +
                  ": file is not a database Unable to execute statement");
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("rows-text")));
    // Reading the file again shows that the failed open did not write to it.
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

// A writer killed inside a transaction leaves a sound file with every committed record
// and nothing of the open transaction.
TEST_F(SqlRow, killedWriterLosesOnlyItsOpenTransaction) {
    createTable<Choice>(database, QStringLiteral("choices"));
    // An SQLite connection must not be carried across fork, so the parent closes its own here and
    // opens it again after the child is dead.
    database.close();
    // The child sends one byte when its open transaction holds all its changes. Without that
    // signal the kill could come too early and prove nothing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework. It either waits to be killed or leaves
    // through _exit.
    if (child == 0) {
        ::close(ready[0]);
        try {
            QSqlDatabase db = openDatabase(QStringLiteral("child"), path);
            for (int i = 0; i < 20; ++i) {
                // One transaction per record, so each of the 20 rows is committed on its own.
                Transaction t(db);
                insertOrReplace(
                    Choice{QString::number(i), i, QStringLiteral("committed"), {{i}, {i + 1}}}, db,
                    QStringLiteral("choices"), i);
                t.commit();
            }
            // This guard stays in scope until the kill, so its destructor never gets to roll back.
            // The file itself has to recover.
            Transaction open(db);
            // i % 30 runs over the keys 0 to 29. That overwrites all 20 committed rows and adds 10
            // new ones, so a leak would show in both the contents and the count.
            for (int i = 0; i < 50; ++i) {
                insertOrReplace(Choice{QStringLiteral("open"), -i, {}, {}}, db,
                                QStringLiteral("choices"), i % 30);
            }
            deleteRow(db, QStringLiteral("choices"), 0);
            (void)!::write(ready[1], "r", 1);
            // pause returns after a handled signal, hence the loop.
            for (;;) {
                ::pause();
            }
        } catch (...) {
            ::_exit(3);
        }
    }
    ::close(ready[1]);
    char byte = 0;
    // The read blocks until the byte arrives. The parent has closed its copy of the write end, so
    // a child that exits early gives end of file, and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that left through _exit(3) would have an exit status instead, so this confirms that
    // the signal ended it.
    ASSERT_TRUE(WIFSIGNALED(status));

    // Opens the same connection and path again. SQLite discards the unfinished transaction when
    // the file is next used.
    ASSERT_TRUE(database.open());
    EXPECT_EQ(rawValue(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
    // Had the open transaction survived, there would be 30 - 1 = 29 rows, as it filled the keys 0
    // to 29 and then deleted 0.
    EXPECT_EQ(rowCount("choices"), 20);
    for (int i = 0; i < 20; ++i) {
        // The killed transaction had given these keys the title "open" or deleted them, so
        // equality proves that the committed contents are back.
        EXPECT_EQ(readRow<Choice>(database, QStringLiteral("choices"), i),
                  (Choice{QString::number(i), i, QStringLiteral("committed"), {{i}, {i + 1}}}));
    }
}

} // namespace
} // namespace qov::sql
