#pragma once

// The SQLite row layer's untyped part: statements, identifiers, connections, transactions,
// table creation and migration, row deletion. The typed part is SqlRow.h.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

class QSqlQuery;

namespace qov::sql {

/// Prepares the statement; failure throws "SQL Query prepare failed: <statement>\n with
/// error: <error>".
void prepare(QSqlQuery& query, const QString& statement);

/// Executes the prepared statement (the text is for the message); failure throws
/// "SQL Query exec failed: <statement>\n with error: <error>".
void exec(QSqlQuery& query, const QString& statement);

/// Throws "Invalid <kind> name: '<name>'" unless the name matches [A-Za-z_][A-Za-z0-9_]*:
/// table and column names are never bound values, so they must be plain identifiers.
void checkIdentifier(const QString& name, const char* kind = "table");

/// The checked name quoted by the connection's driver ("servers" for SQLite).
QString quoteIdentifier(const QSqlDatabase& database, const QString& name,
                        const char* kind = "table");

/// The "id" of every row of the table, in the order returned. The table name must be an
/// identifier; it is quoted into the statement.
QVariantList selectIds(const QSqlDatabase& database, const QString& table);

enum class ColumnType : int { None = 0, Text = 1, Blob = 2, Real = 3, Integer = 4 };

/// "TEXT", "BLOB", ...; empty for None; "Unknown column type <n>" otherwise.
QString columnTypeName(ColumnType type);
/// The inverse, exact and case-sensitive; empty gives None.
ColumnType parseColumnType(const QString& keyword);

struct Column {
    QString name;
    ColumnType type = ColumnType::None;
    bool notNull = false;
    bool unique = false;
};

/// "\"name\" TYPE NOT NULL UNIQUE", UNIQUE only when the column is the table's one unique
/// column (`uniqueCount` 1).
QString columnDefinition(const Column& column, int uniqueCount);

/// Registers the connection (driver "QSQLITE") and opens the file, creating it first with
/// owner-only permissions. Failure throws "Failed to open SQL database at: <path>: <error>";
/// a file that is not a sound database (not one at all, cut short, damaged) fails so too,
/// closed without a write.
QSqlDatabase openDatabase(const QString& connectionName, const QString& path);

/// Begins a transaction; rolls it back when destroyed without commit.
class Transaction {
public:
    explicit Transaction(QSqlDatabase& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    QSqlDatabase& database_;
    bool finished_ = false;
};

/// Creates the table with the wanted columns, or adds the missing nullable ones; a missing
/// or dropped NOT NULL column fails before anything changes.
void createOrMigrateTable(QSqlDatabase& database, const QString& table,
                          const std::vector<Column>& columns);

using Conditions = std::vector<std::pair<QString, QVariant>>;

/// Deletes the row with the key (and the further column values); deleting nothing fails
/// with "SQL DELETE Query affected 0 rows: <statement>".
void deleteRow(QSqlDatabase& database, const QString& table, const QVariant& id,
               const Conditions& conditions = {});

/// What reading a row by its key throws when no row has the key, so that callers can tell
/// a missing row from a query that failed.
class RowNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

/// Runs INSERT OR REPLACE of the values under the columns.
void insertValues(QSqlDatabase& database, const QString& table, const QStringList& columns,
                  const QVariantList& values);

/// The first row with the key, as column name -> value; RowNotFound "SQL Query returned 0
/// results: ..." when there is none.
QVariantMap selectRow(QSqlDatabase& database, const QString& table, const QVariant& id);

} // namespace detail

} // namespace qov::sql
