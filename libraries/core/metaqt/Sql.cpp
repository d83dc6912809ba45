/*
 * Wraps Qt's SQL classes for SQLite: it opens and checks a database file, brings tables into line
 * with a declared column list, and inserts, selects and deletes rows. Identifiers cannot be bound
 * as parameters, so names pass through checkIdentifier before they are joined into a statement,
 * while values are bound to placeholders. Apart from the integrity check, statements run through
 * prepare and exec, which turn Qt's error returns into exceptions carrying the statement text. A
 * Transaction groups several calls, and its destructor rolls them back if commit() was not called.
 */
#include "core/metaqt/Sql.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace qov::sql {

namespace {

[[noreturn]] void throwQueryError(const char* what, const QString& statement,
                                  const QSqlQuery& query) {
    throw std::runtime_error(std::string(what) + statement.toStdString() +
                             "\n with error: " + query.lastError().text().toStdString());
}

// Indexed by the integer value of ColumnType, and searched the other way by parseColumnType, so
// this order and the enumerators must change together.
const std::array<const char*, 5> typeKeywords = {"", "TEXT", "BLOB", "REAL", "INTEGER"};

struct Existing {
    QString name;
    bool notNull = false;
};

std::vector<Existing> existingColumns(QSqlDatabase& database, const QString& table) {
    QSqlQuery query(database);
    const QString statement =
        QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(database, table));
    prepare(query, statement);
    exec(query, statement);
    std::vector<Existing> columns;
    while (query.next()) {
        columns.push_back({query.value(1).toString(), query.value(3).toInt() != 0});
    }
    return columns;
}

/// Empty for a sound database (a new, empty file is one); otherwise what SQLite finds wrong.
QString damageOf(const QSqlDatabase& database) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // The argument stops the check after five problems, which keeps the message short. A file that
    // is no database at all can make the statement itself fail, and then the driver's error is the
    // answer.
    if (!query.exec(QStringLiteral("PRAGMA quick_check(5)"))) {
        return query.lastError().text();
    }
    QStringList problems;
    while (query.next()) {
        problems << query.value(0).toString();
    }
    // A sound database answers with exactly one row, "ok"; an empty answer does not count as
    // sound.
    if (problems == QStringList{QStringLiteral("ok")}) {
        return {};
    }
    return problems.isEmpty() ? QStringLiteral("the integrity check gave no answer")
                              : problems.join(QLatin1String("; "));
}

} // namespace

// The statement is passed to Qt here, whereas exec below takes it only to quote it in the error
// message and runs what was prepared before.
void prepare(QSqlQuery& query, const QString& statement) {
    if (!query.prepare(statement)) {
        throwQueryError("SQL Query prepare failed: ", statement, query);
    }
}

void exec(QSqlQuery& query, const QString& statement) {
    if (!query.exec()) {
        throwQueryError("SQL Query exec failed: ", statement, query);
    }
}

void checkIdentifier(const QString& name, const char* kind) {
    // Anchored to the whole text: a plain "$" would also let a final line feed through.
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    // "unit_2" passes, while "2unit", "a b" and an empty name throw, with `kind` telling the user
    // what sort of name was refused.
    if (!identifier.match(name).hasMatch()) {
        throw std::runtime_error(std::string("Invalid ") + kind + " name: '" + name.toStdString() +
                                 "'");
    }
}

QString quoteIdentifier(const QSqlDatabase& database, const QString& name, const char* kind) {
    checkIdentifier(name, kind);
    const QSqlDriver* driver = database.driver();
    // Plain quotes are enough without a driver, because the check above has already ruled out
    // quote characters in the name.
    return driver ? driver->escapeIdentifier(name, QSqlDriver::TableName)
                  : QLatin1Char('"') + name + QLatin1Char('"');
}

// The ids come in whatever order SQLite returns them, as the statement sets none. An empty table
// gives an empty list, and a table without an id column fails.
QVariantList selectIds(const QSqlDatabase& database, const QString& table) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    const QString statement =
        QStringLiteral("SELECT id FROM %1").arg(quoteIdentifier(database, table));
    prepare(query, statement);
    exec(query, statement);
    QVariantList ids;
    while (query.next()) {
        ids.append(query.record().value(QStringLiteral("id")));
    }
    return ids;
}

QString columnTypeName(ColumnType type) {
    const int index = static_cast<int>(type);
    // An enum can hold a value outside its enumerators through a cast, so the index is checked
    // before it reaches the array.
    if (index < 0 || index >= static_cast<int>(typeKeywords.size())) {
        throw std::runtime_error("Unknown column type " + std::to_string(index));
    }
    return QString::fromLatin1(typeKeywords[static_cast<std::size_t>(index)]);
}

// The comparison is case-sensitive: "TEXT" is found and "text" throws. The distance from the start
// of the array is the enum value.
ColumnType parseColumnType(const QString& keyword) {
    const auto found = std::find_if(typeKeywords.begin(), typeKeywords.end(),
                                    [&](const char* k) { return keyword == QLatin1String(k); });
    if (found == typeKeywords.end()) {
        throw std::runtime_error("Unknown column type " + keyword.toStdString());
    }
    return static_cast<ColumnType>(found - typeKeywords.begin());
}

// uniqueCount is the number of unique columns in the whole table. Only a lone unique column is
// marked here; with several, createOrMigrateTable adds one constraint over all of them, and it
// passes 0 to leave the mark out altogether.
QString columnDefinition(const Column& column, int uniqueCount) {
    checkIdentifier(column.name, "column");
    QString text = QLatin1Char('"') + column.name + QLatin1Char('"');
    if (column.type != ColumnType::None) {
        text += QLatin1Char(' ') + columnTypeName(column.type);
    }
    if (column.notNull) {
        text += QLatin1String(" NOT NULL");
    }
    if (uniqueCount == 1 && column.unique) {
        text += QLatin1String(" UNIQUE");
    }
    return text;
}

QSqlDatabase openDatabase(const QString& connectionName, const QString& path) {
    // Created owner-only before SQLite opens it; SQLite gives its journal the same mode.
    const QByteArray local = QFile::encodeName(path);
    if (!local.isEmpty()) {
        // Without O_TRUNC an existing file keeps its content, and the mode applies only when the
        // file is created. A failure here is not reported, since the open below gives the error.
        const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    QString failure;
    {
        // The inner scope ends the life of this QSqlDatabase before removeDatabase is called; Qt
        // warns that a connection is still in use if a copy of it exists at that point.
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(path);
        if (!database.open()) {
            failure = database.lastError().text();
        } else {
            // SQLite opens any file and finds a damaged one only when it reads: such a file is
            // closed before anything can write to it, so the user's data stays as it is.
            failure = damageOf(database);
            if (failure.isEmpty()) {
                return database;
            }
            database.close();
        }
    }
    // A failed open leaves no connection behind.
    QSqlDatabase::removeDatabase(connectionName);
    throw std::runtime_error("Failed to open SQL database at: " + path.toStdString() + ": " +
                             failure.toStdString());
}

Transaction::Transaction(QSqlDatabase& database) : database_(database) {
    if (!database_.transaction()) {
        throw std::runtime_error("Unable to start transaction");
    }
}

// Leaving the scope by an early return or an exception undoes the work, so callers must reach
// commit() to keep it.
Transaction::~Transaction() {
    if (!finished_) {
        database_.rollback();
    }
}

void Transaction::commit() {
    if (finished_) {
        throw std::runtime_error("Transaction commited more than once");
    }
    finished_ = true;
    if (!database_.commit()) {
        throw std::runtime_error("Transaction commit failed");
    }
}

// Creates the table when it has no columns yet, otherwise adds the declared columns it lacks. Both
// refusals come before the first ALTER TABLE, so a rejected migration changes nothing. Types and
// constraints of columns that already exist are not compared. Several columns mean several
// statements and no transaction is opened here, so a caller who needs all or nothing must hold
// one.
void createOrMigrateTable(QSqlDatabase& database, const QString& table,
                          const std::vector<Column>& columns) {
    const QString quoted = quoteIdentifier(database, table);
    std::vector<Existing> remaining = existingColumns(database, table);
    if (remaining.empty()) {
        QStringList unique;
        for (const Column& column : columns) {
            if (column.unique) {
                unique << column.name;
            }
        }
        QStringList definitions;
        for (const Column& column : columns) {
            definitions << columnDefinition(column, unique.size());
        }
        QString statement = QStringLiteral("CREATE TABLE %1 (%2")
                                .arg(quoted, definitions.join(QLatin1String(", ")));
        // Several unique columns form one joint key: for a and b this adds UNIQUE("a", "b"), so
        // two rows may share a or share b, but not both.
        if (unique.size() > 1) {
            statement +=
                QStringLiteral(", UNIQUE(\"%1\")").arg(unique.join(QLatin1String("\", \"")));
        }
        statement += QLatin1Char(')');
        QSqlQuery query(database);
        prepare(query, statement);
        exec(query, statement);
        return;
    }
    std::vector<const Column*> toAdd;
    for (const Column& column : columns) {
        const auto found = std::find_if(remaining.begin(), remaining.end(),
                                        [&](const Existing& e) { return e.name == column.name; });
        if (found != remaining.end()) {
            // Matched columns are taken out, so after the loop `remaining` holds just those that
            // the table has and the declaration lacks.
            remaining.erase(found);
        } else if (column.notNull) {
            // Rows already in the table would have no value for the new column.
            throw std::runtime_error("Cannot add required column " + column.name.toStdString() +
                                     " to the table " + table.toStdString() +
                                     " without invalidating old data");
        } else {
            toAdd.push_back(&column);
        }
    }
    // An undeclared column that allows null simply stays in the table with its data. A required
    // one is refused, because inserts that no longer name it would leave it without a value.
    for (const Existing& left : remaining) {
        if (left.notNull) {
            throw std::runtime_error("Required column " + left.name.toStdString() +
                                     " was removed from the table " + table.toStdString());
        }
    }
    for (const Column* column : toAdd) {
        // SQLite cannot add a UNIQUE column with ALTER TABLE, so the count of 0 keeps that word
        // out of the definition.
        const QString statement = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                      .arg(quoted, columnDefinition(*column, 0));
        QSqlQuery query(database);
        prepare(query, statement);
        exec(query, statement);
    }
}

// Deletes the row only if it also meets each condition; a condition on "owner" gives WHERE "id" =
// ? AND "owner" = ?. A null condition value matches no row, since in SQL a comparison with = NULL
// is not true.
void deleteRow(QSqlDatabase& database, const QString& table, const QVariant& id,
               const Conditions& conditions) {
    QString statement =
        QStringLiteral("DELETE FROM %1 WHERE \"id\" = ?").arg(quoteIdentifier(database, table));
    for (const auto& condition : conditions) {
        statement +=
            QStringLiteral(" AND %1 = ?").arg(quoteIdentifier(database, condition.first, "column"));
    }
    QSqlQuery query(database);
    query.setForwardOnly(true);
    prepare(query, statement);
    // Placeholders are filled by position, so the id goes first and the conditions follow in the
    // order in which they were added to the text.
    query.addBindValue(id);
    for (const auto& condition : conditions) {
        query.addBindValue(condition.second);
    }
    exec(query, statement);
    // A missing row and an unmet condition look the same here, and both throw.
    if (query.numRowsAffected() <= 0) {
        throw std::runtime_error("SQL DELETE Query affected 0 rows: " + statement.toStdString());
    }
}

namespace detail {

// columns and values run in parallel: the n-th value is bound to the n-th column. OR REPLACE
// removes an existing row that clashes on a primary or unique key, so columns not named here do
// not keep their old values.
void insertValues(QSqlDatabase& database, const QString& table, const QStringList& columns,
                  const QVariantList& values) {
    QStringList quoted;
    QStringList marks;
    for (const QString& column : columns) {
        checkIdentifier(column, "column");
        // The names are kept bare because the join and the statement supply the quotes: a and b
        // become ("a", "b") VALUES (?, ?).
        quoted << column;
        marks << QStringLiteral("?");
    }
    const QString statement =
        QStringLiteral("INSERT OR REPLACE INTO %1 (\"%2\") VALUES (%3)")
            .arg(quoteIdentifier(database, table), quoted.join(QLatin1String("\", \"")),
                 marks.join(QLatin1String(", ")));
    QSqlQuery query(database);
    prepare(query, statement);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    exec(query, statement);
}

QVariantMap selectRow(QSqlDatabase& database, const QString& table, const QVariant& id) {
    const QString statement =
        QStringLiteral("SELECT * FROM %1 WHERE \"id\" = ?").arg(quoteIdentifier(database, table));
    QSqlQuery query(database);
    query.setForwardOnly(true);
    prepare(query, statement);
    query.addBindValue(id);
    exec(query, statement);
    if (!query.next()) {
        // A separate exception type lets callers tell a missing row from a failed query.
        throw RowNotFound("SQL Query returned 0 results: " + statement.toStdString());
    }
    const QSqlRecord record = query.record();
    // Values are keyed by column name, so callers do not depend on the column order, which differs
    // between a new table and one that had columns added.
    QVariantMap row;
    for (int i = 0; i < record.count(); ++i) {
        row.insert(record.fieldName(i), record.value(i));
    }
    return row;
}

} // namespace detail

} // namespace qov::sql
