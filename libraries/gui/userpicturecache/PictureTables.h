#pragma once

// The picture tables of the cache's database: one row per picture, "id" and "pictureData".
// Every function throws std::runtime_error on failure; each change runs in one transaction,
// so a table always holds a whole list.

#include "gui/cloud/records/UserPicture.h"

#include <QSqlDatabase>
#include <QString>

namespace qov::pictures {

/// Creates or migrates the tables in one transaction; a table that cannot be made fails
/// with "Failed to create table '<table>': <reason>".
void createTables(QSqlDatabase& database, const QStringList& tables);

/// The table's rows in the order of their ids as the table returns them; ids that are no
/// integer are skipped.
cloud::UserPicturesPtr readTable(QSqlDatabase& database, const QString& table);

/// Replaces the table's rows with the list (none for a null list).
void writeTable(QSqlDatabase& database, const QString& table, const cloud::UserPicturesPtr& list);

/// Empties the tables in order.
void clearTables(QSqlDatabase& database, const QStringList& tables);

} // namespace qov::pictures
