#include "core/metaqt/Sql.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

#include <stdexcept>

namespace qov::sql {

namespace {

[[noreturn]] void throwQueryError(const char* what, const QString& statement,
                                  const QSqlQuery& query) {
    throw std::runtime_error(std::string(what) + statement.toStdString() +
                             "\n with error: " + query.lastError().text().toStdString());
}

} // namespace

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

QVariantList selectIds(const QSqlDatabase& database, const QString& table) {
    // A table name is never a bound value: only identifiers are accepted, and quoted.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(table).hasMatch()) {
        throw std::runtime_error("Invalid table name: '" + table.toStdString() + "'");
    }
    QSqlQuery query(database);
    query.setForwardOnly(true);
    const QString statement =
        QStringLiteral("SELECT id FROM %1")
            .arg(database.driver()->escapeIdentifier(table, QSqlDriver::TableName));
    prepare(query, statement);
    exec(query, statement);
    QVariantList ids;
    while (query.next()) {
        ids.append(query.record().value(QStringLiteral("id")));
    }
    return ids;
}

} // namespace qov::sql
