#pragma once

#include <QVariantList>

class QSqlDatabase;
class QSqlQuery;
class QString;

namespace qov::sql {

/// Prepares the statement; failure throws "SQL Query prepare failed: <statement>\n with
/// error: <error>".
void prepare(QSqlQuery& query, const QString& statement);

/// Executes the prepared statement (the text is for the message); failure throws
/// "SQL Query exec failed: <statement>\n with error: <error>".
void exec(QSqlQuery& query, const QString& statement);

/// The "id" of every row of the table, in the order returned. The table name must be an
/// identifier ([A-Za-z_][A-Za-z0-9_]*); it is quoted into the statement.
QVariantList selectIds(const QSqlDatabase& database, const QString& table);

} // namespace qov::sql
